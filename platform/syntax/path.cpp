/*
 * Reads paths from a cursor one segment at a time and writes them back token by token. Separators
 * and argument lists are stored as the tokens that were read, so their spacing and spans survive
 * the round trip. parse_path loops over parse_path_segment, which takes the name and leaves the
 * `<...>` to parse_angle_tokens; nothing rewinds the cursor when a later part fails. The parse_all
 * specialisations run the same functions over a whole stream.
 */
#include "syntax/path.hpp"

namespace jorv::syntax {

namespace {

std::pair<pm::Punct, pm::Punct> take_colons(ParseStream& input) {
    // Dereferences without a test: callers must have seen `::` with peek_punct first.
    const pm::Punct first = *input.advance_through().punct();
    const pm::Punct second = *input.advance_through().punct();
    return {first, second};
}

void push_colons(pm::TokenStream& out, const std::pair<pm::Punct, pm::Punct>& colons) {
    out.emplace_back(colons.first);
    out.emplace_back(colons.second);
}

// Generic arguments follow `<` unless the text there is `<=` or `<<=`, or follow `::<`.
bool starts_arguments(const ParseStream& input) {
    if (input.peek_punct("::") && input.peek_punct("<", 2)) return true;
    // A plain `<<` is let through, because an argument list may open with a qualified path, as in
    // `a<<T as U>::V>`.
    return input.peek_punct("<") && !input.peek_punct("<=") && !input.peek_punct("<<=");
}

}  // namespace

void PathSegment::to_tokens(pm::TokenStream& out) const {
    out.emplace_back(ident);
    out.insert(out.end(), arguments.begin(), arguments.end());
}

void Path::push(PathSegment segment) {
    if (!segments.empty()) {
        // Only a segment that follows another gets a separator, which keeps `separators` one
        // shorter than `segments`.
        const pm::Span span = pm::Span::call_site();
        separators.emplace_back(pm::Punct{':', pm::Spacing::Joint, span},
                                pm::Punct{':', pm::Spacing::Alone, span});
    }
    segments.push_back(std::move(segment));
}

void Path::to_tokens(pm::TokenStream& out) const {
    if (leading_colon) push_colons(out, *leading_colon);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0 && i - 1 < separators.size()) push_colons(out, separators[i - 1]);
        segments[i].to_tokens(out);
    }
}

Result<PathSegment> parse_path_segment(ParseStream& input, bool any_ident) {
    PathSegment segment;
    const pm::TokenTree* t = input.peek_through();
    const pm::Ident* ident = t != nullptr ? t->ident() : nullptr;
    // These four words return before arguments are looked for, so a `<` after them stays in the
    // input. `Self` is not among them: it goes through parse_ident and may carry arguments.
    if (ident != nullptr && !ident->raw &&
        (ident->text == "super" || ident->text == "self" || ident->text == "crate" ||
         ident->text == "try")) {
        segment.ident = *input.advance_through().ident();
        return segment;
    }
    if (any_ident && ident != nullptr) {
        segment.ident = *input.advance_through().ident();
    } else if (auto e = assign(segment.ident, input.parse_ident(/*allow_self=*/true))) {
        return std::move(*e);
    }
    if (starts_arguments(input)) {
        // The turbofish colons are stored with the arguments, not as a separator, so `a::<b>`
        // remains one segment.
        if (input.peek_punct("::")) {
            segment.arguments.push_back(input.advance_through());
            segment.arguments.push_back(input.advance_through());
        }
        pm::TokenStream args;
        if (auto e = assign(args, parse_angle_tokens(input))) return std::move(*e);
        segment.arguments.insert(segment.arguments.end(), args.begin(), args.end());
    }
    return segment;
}

Result<Path> parse_path(ParseStream& input, bool any_ident) {
    Path path;
    if (input.peek_punct("::")) path.leading_colon = take_colons(input);
    PathSegment segment;
    if (auto e = assign(segment, parse_path_segment(input, any_ident))) return std::move(*e);
    path.segments.push_back(std::move(segment));
    // A `::` before a parenthesis group ends the path.
    while (input.peek_punct("::") && !input.peek_group(pm::Delimiter::Parenthesis, 2)) {
        // Taken before the segment, so a trailing `a::` fails with "expected identifier" in its
        // end-of-input form.
        path.separators.push_back(take_colons(input));
        if (auto e = assign(segment, parse_path_segment(input, any_ident))) return std::move(*e);
        path.segments.push_back(std::move(segment));
    }
    return path;
}

template <>
Result<Path> parse_all<Path>(const pm::TokenStream& tokens) {
    // With `any_ident` false a keyword such as `type` is refused as a name, unless it is written
    // raw.
    return parse_whole<Path>(
        tokens, [](ParseStream& input) { return parse_path(input, /*any_ident=*/false); });
}

template <>
Result<PathSegment> parse_all<PathSegment>(const pm::TokenStream& tokens) {
    return parse_whole<PathSegment>(
        tokens, [](ParseStream& input) { return parse_path_segment(input, /*any_ident=*/false); });
}

}  // namespace jorv::syntax
