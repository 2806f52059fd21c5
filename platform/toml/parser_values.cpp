// Numbers and date-times: integers of every base with their 64-bit range, floats with inf and
// nan, and the four date-time kinds with their ranges checked.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "toml/parser.hpp"

namespace jorv::toml::detail {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;  // of a negative integer

}  // namespace

// integer = dec-int / hex-int / oct-int / bin-int
// dec-int = [ minus / plus ] unsigned-dec-int
// unsigned-dec-int = DIGIT / digit1-9 1*( DIGIT / underscore DIGIT )
// float = float-int-part ( exp / frac [ exp ] )
// float =/ special-float
// float-int-part = dec-int
// frac = decimal-point zero-prefixable-int
// exp = "e" float-exp-part
// float-exp-part = [ minus / plus ] zero-prefixable-int
bool Parser::parse_number(Item& out) {
    const std::size_t start = pos_;
    char c = peek();
    if (is_digit(c) && is_digit(peek(1))) {
        if (peek(2) == ':') return parse_date_time(out);
        if (is_digit(peek(2)) && is_digit(peek(3)) && peek(4) == '-') return parse_date_time(out);
    }
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        ++pos_;
        c = peek();
    }
    if (c == 'i' || c == 'n') return parse_special_float(out, negative);
    if (c == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
        if (pos_ != start) {
            return fail(start, "a hexadecimal, octal or binary integer cannot have a sign");
        }
        return parse_prefixed_int(out, peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2);
    }
    if (!is_digit(c)) return fail_unexpected("expected a value");

    number_.clear();
    if (negative) number_ += '-';
    const std::size_t digits = pos_;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (!parse_digits(magnitude, overflow)) return false;
    if (text_[digits] == '0' && pos_ - digits > 1) {
        return fail(digits, "a decimal number cannot have leading zeros");
    }
    bool is_float = false;
    if (peek() == '.') {
        is_float = true;
        ++pos_;
        number_ += '.';
        if (!is_digit(peek())) return fail_unexpected("expected a digit after the decimal point");
        std::uint64_t ignored = 0;
        if (!parse_digits(ignored, overflow)) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
        is_float = true;
        ++pos_;
        number_ += 'e';
        if (peek() == '+' || peek() == '-') {
            number_ += peek();
            ++pos_;
        }
        if (!is_digit(peek())) return fail_unexpected("expected a digit in the exponent");
        std::uint64_t ignored = 0;
        if (!parse_digits(ignored, overflow)) return false;
    }
    if (is_float) {
        double value = 0;
#if defined(__cpp_lib_to_chars)
        const char* first = number_.data();
        const char* last = first + number_.size();
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc::result_out_of_range) {
            // Too large or too small for a double: the C library gives infinity or zero.
            value = std::strtod(number_.c_str(), nullptr);
        } else if (error != std::errc() || end != last) {
            return fail(start, "invalid float");
        }
#else
        // No floating-point from_chars in this C++ library (libc++ before 20): the C library
        // reads the text, which the grammar above limited to digits, '.', 'e' and signs.
        char* end = nullptr;
        value = std::strtod(number_.c_str(), &end);
        if (end != number_.c_str() + number_.size()) return fail(start, "invalid float");
#endif
        out = Item::make_float(value);
        return true;
    }
    if (overflow || magnitude > (negative ? kMaxMagnitude : kMaxMagnitude - 1)) {
        return fail(start, "the integer does not fit in 64 bits");
    }
    out = Item::make_integer(negative ? static_cast<std::int64_t>(0 - magnitude)
                                      : static_cast<std::int64_t>(magnitude));
    return true;
}

// zero-prefixable-int = DIGIT *( DIGIT / underscore DIGIT )
// (the digits go to number_ for a float; their value to `magnitude` for an integer)
bool Parser::parse_digits(std::uint64_t& magnitude, bool& overflow) {
    while (true) {
        const char c = peek();
        if (is_digit(c)) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                overflow = true;
            } else {
                magnitude = magnitude * 10 + digit;
            }
            number_ += c;
            ++pos_;
        } else if (c == '_') {
            if (!is_digit(peek(1))) return fail_here("an underscore must stand between digits");
            ++pos_;
        } else {
            return true;
        }
    }
}

// hex-int = hex-prefix HEXDIG *( HEXDIG / underscore HEXDIG )
// oct-int = oct-prefix digit0-7 *( digit0-7 / underscore digit0-7 )
// bin-int = bin-prefix digit0-1 *( digit0-1 / underscore digit0-1 )
bool Parser::parse_prefixed_int(Item& out, int base) {
    const std::size_t start = pos_;
    pos_ += 2;
    if (digit_value(peek(), base) < 0) return fail_unexpected("expected a digit after the prefix");
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    bool overflow = false;
    while (true) {
        const int digit = digit_value(peek(), base);
        if (digit >= 0) {
            const auto d = static_cast<std::uint64_t>(digit);
            if (value > (limit - d) / static_cast<std::uint64_t>(base)) overflow = true;
            if (!overflow) value = value * static_cast<std::uint64_t>(base) + d;
            ++pos_;
        } else if (peek() == '_') {
            if (digit_value(peek(1), base) < 0) {
                return fail_here("an underscore must stand between digits");
            }
            ++pos_;
        } else {
            break;
        }
    }
    if (overflow) return fail(start, "the integer does not fit in 64 bits");
    out = Item::make_integer(static_cast<std::int64_t>(value));
    return true;
}

// special-float = [ minus / plus ] ( inf / nan )
// inf = %x69.6E.66  ; inf
// nan = %x6E.61.6E  ; nan
bool Parser::parse_special_float(Item& out, bool negative) {
    const bool infinity = peek() == 'i';
    if (!parse_literal_word(infinity ? "inf" : "nan")) return false;
    const double value = infinity ? std::numeric_limits<double>::infinity()
                                  : std::numeric_limits<double>::quiet_NaN();
    out = Item::make_float(negative ? -value : value);
    return true;
}

// date-time = offset-date-time / local-date-time / local-date / local-time
// offset-date-time = full-date time-delim full-time
// local-date-time = full-date time-delim partial-time
// local-date = full-date
// local-time = partial-time
// full-time = partial-time time-offset
// time-delim = "T" / %x20 ; T, t, or space
bool Parser::parse_date_time(Item& out) {
    const std::size_t start = pos_;
    Kind kind = Kind::LocalTime;
    if (peek(2) == ':') {
        if (!parse_partial_time()) return false;
    } else {
        if (!parse_full_date()) return false;
        const char delim = peek();
        // A space separates a time only when one follows; otherwise the date ends there.
        const bool has_time =
            delim == 'T' || delim == 't' ||
            (delim == ' ' && is_digit(peek(1)) && is_digit(peek(2)) && peek(3) == ':');
        if (!has_time) {
            kind = Kind::LocalDate;
        } else {
            ++pos_;
            if (!parse_partial_time()) return false;
            const char c = peek();
            if (c == 'Z' || c == 'z' || c == '+' || c == '-') {
                if (!parse_time_offset()) return false;
                kind = Kind::OffsetDateTime;
            } else {
                kind = Kind::LocalDateTime;
            }
        }
    }
    out = Item::make_date_time(kind, std::string_view(text_ + start, pos_ - start));
    return true;
}

// full-date = date-fullyear "-" date-month "-" date-mday
// date-fullyear = 4DIGIT
// date-month = 2DIGIT  ; 01-12
// date-mday = 2DIGIT  ; 01-28, 01-29, 01-30, 01-31 based on month/year
bool Parser::parse_full_date() {
    // The caller saw four digits and a `-`.
    const int year =
        (peek() - '0') * 1000 + (peek(1) - '0') * 100 + (peek(2) - '0') * 10 + (peek(3) - '0');
    pos_ += 5;
    int month = 0;
    if (!parse_two_digits(month, 1, 12, "month")) return false;
    if (peek() != '-') return fail_unexpected("expected `-` after the month");
    ++pos_;
    const std::size_t day_at = pos_;
    int day = 0;
    if (!parse_two_digits(day, 1, 31, "day")) return false;
    if (day > days_in_month(year, month)) return fail(day_at, "the month has no such day");
    return true;
}

// partial-time = time-hour ":" time-minute [ ":" time-second [ time-secfrac ] ]
// time-hour = 2DIGIT  ; 00-23
// time-minute = 2DIGIT  ; 00-59
// time-second = 2DIGIT  ; 00-58, 00-59, 00-60 based on leap second rules
// time-secfrac = "." 1*DIGIT
bool Parser::parse_partial_time() {
    int value = 0;
    if (!parse_two_digits(value, 0, 23, "hour")) return false;
    if (peek() != ':') return fail_unexpected("expected `:` after the hour");
    ++pos_;
    if (!parse_two_digits(value, 0, 59, "minute")) return false;
    if (peek() != ':') return true;
    ++pos_;
    if (!parse_two_digits(value, 0, 60, "second")) return false;
    if (peek() != '.') return true;
    ++pos_;
    if (!is_digit(peek())) return fail_unexpected("expected a digit after the decimal point");
    while (is_digit(peek())) ++pos_;
    return true;
}

// time-offset = "Z" / time-numoffset
// time-numoffset = ( "+" / "-" ) time-hour ":" time-minute
bool Parser::parse_time_offset() {
    if (peek() == 'Z' || peek() == 'z') {
        ++pos_;
        return true;
    }
    ++pos_;
    int value = 0;
    if (!parse_two_digits(value, 0, 23, "offset hour")) return false;
    if (peek() != ':') return fail_unexpected("expected `:` in the offset");
    ++pos_;
    return parse_two_digits(value, 0, 59, "offset minute");
}

bool Parser::parse_two_digits(int& value, int low, int high, std::string_view what) {
    if (!(is_digit(peek()) && is_digit(peek(1)))) {
        return fail_unexpected("expected two digits for the " + std::string(what));
    }
    value = (peek() - '0') * 10 + (peek(1) - '0');
    if (value < low || value > high) {
        return fail_here("the " + std::string(what) + " is out of range");
    }
    pos_ += 2;
    return true;
}

}  // namespace jorv::toml::detail
