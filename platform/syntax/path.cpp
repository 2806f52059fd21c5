#include "syntax/path.hpp"

#include "proc_macro/connection.hpp"
#include "syntax/parse.hpp"
#include "syntax/productions.hpp"

namespace jorv::syntax {

namespace {

std::pair<pm::Punct, pm::Punct> take_colons(ParseStream& input) {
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
    return input.peek_punct("<") && !input.peek_punct("<=") && !input.peek_punct("<<=");
}

}  // namespace

void PathSegment::to_tokens(pm::TokenStream& out) const {
    out.emplace_back(ident);
    out.insert(out.end(), arguments.begin(), arguments.end());
}

void Path::push(PathSegment segment) {
    if (!segments.empty()) {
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

Expected<PathSegment, Error> parse_path_segment(ParseStream& input, bool any_ident) {
    PathSegment segment;
    const pm::TokenTree* t = input.peek_through();
    const pm::Ident* ident = t != nullptr ? t->ident() : nullptr;
    if (ident != nullptr && !ident->raw &&
        (ident->text == "super" || ident->text == "self" || ident->text == "crate" ||
         ident->text == "try")) {
        segment.ident = *input.advance_through().ident();
        return segment;
    }
    if (any_ident && ident != nullptr) {
        segment.ident = *input.advance_through().ident();
    } else {
        Expected<pm::Ident, Error> name = input.parse_ident(/*allow_self=*/true);
        if (!name) return std::move(name).error();
        segment.ident = std::move(*name);
    }
    if (starts_arguments(input)) {
        if (input.peek_punct("::")) {
            segment.arguments.push_back(input.advance_through());
            segment.arguments.push_back(input.advance_through());
        }
        Expected<pm::TokenStream, Error> args = parse_angle_tokens(input);
        if (!args) return std::move(args).error();
        segment.arguments.insert(segment.arguments.end(), args->begin(), args->end());
    }
    return segment;
}

Expected<Path, Error> parse_path(ParseStream& input, bool any_ident) {
    Path path;
    if (input.peek_punct("::")) path.leading_colon = take_colons(input);
    Expected<PathSegment, Error> first = parse_path_segment(input, any_ident);
    if (!first) return std::move(first).error();
    path.segments.push_back(std::move(*first));
    // A `::` before a parenthesis group ends the path.
    while (input.peek_punct("::") && !input.peek_group(pm::Delimiter::Parenthesis, 2)) {
        path.separators.push_back(take_colons(input));
        Expected<PathSegment, Error> next = parse_path_segment(input, any_ident);
        if (!next) return std::move(next).error();
        path.segments.push_back(std::move(*next));
    }
    return path;
}

template <>
Expected<Path, Error> parse_all<Path>(const pm::TokenStream& tokens) {
    ParseStream input(tokens, pm::Span::call_site());
    Expected<Path, Error> path = parse_path(input, /*any_ident=*/false);
    if (!path) return path;
    if (std::optional<Error> e = input.expect_end()) return std::move(*e);
    return path;
}

template <>
Expected<PathSegment, Error> parse_all<PathSegment>(const pm::TokenStream& tokens) {
    ParseStream input(tokens, pm::Span::call_site());
    Expected<PathSegment, Error> segment = parse_path_segment(input, /*any_ident=*/false);
    if (!segment) return segment;
    if (std::optional<Error> e = input.expect_end()) return std::move(*e);
    return segment;
}

}  // namespace jorv::syntax
