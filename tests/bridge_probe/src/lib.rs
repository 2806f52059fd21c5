//! Test-only macros: each hands its input to a trivial C++ transform through the bridge, so the
//! end-to-end tests can watch the real compiler's side of it. `describe!` is plain Rust: it
//! spells out a stream (kinds, texts, spacing, delimiters, spans) so two streams can be compared.

extern crate proc_macro;

use jorv_platform::{call_core, JorvCall, JorvResult};
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

extern "C" {
    fn jorv_probe_echo(call: *const JorvCall) -> JorvResult;
    fn jorv_probe_error_at_second(call: *const JorvCall) -> JorvResult;
    fn jorv_probe_panics(call: *const JorvCall) -> JorvResult;
    fn jorv_probe_throws(call: *const JorvCall) -> JorvResult;
    fn jorv_probe_lex(call: *const JorvCall) -> JorvResult;
    fn jorv_probe_error_at_name(call: *const JorvCall) -> JorvResult;
}

/// Returns its input as the C++ side rebuilt it.
#[proc_macro]
pub fn echo(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_echo, input)
}

/// Its input as the C++ side hands it back, then a compile error at the closing delimiter of
/// every group at the answer's top level: copied groups keep both delimiters' spans.
#[proc_macro]
pub fn error_at_closes(input: TokenStream) -> TokenStream {
    let answer = call_core(jorv_probe_echo, input);
    answer
        .into_iter()
        .filter_map(|tree| match tree {
            TokenTree::Group(group) => Some(compile_error(group.span_close(), "closing delimiter")),
            _ => None,
        })
        .flatten()
        .collect()
}

/// `::core::compile_error! { "message" }`, every token at `span`.
fn compile_error(span: Span, message: &str) -> TokenStream {
    let punct = |ch, spacing| {
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(span);
        TokenTree::Punct(punct)
    };
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut group = Group::new(Delimiter::Brace, TokenTree::Literal(literal).into());
    group.set_span(span);
    TokenStream::from_iter([
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("core", span)),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("compile_error", span)),
        punct('!', Spacing::Alone),
        TokenTree::Group(group),
    ])
}

/// A compile error from the second token of the input to the third.
#[proc_macro]
pub fn error_at_second(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_error_at_second, input)
}

/// Panics on the C++ side with the text of its one string literal.
#[proc_macro]
pub fn panics(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_panics, input)
}

/// Throws a standard C++ exception with the text of its one string literal.
#[proc_macro]
pub fn throws(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_throws, input)
}

/// The compiler's lexing of its one string literal's text, or `false` when it refuses it (an
/// unbalanced delimiter, say; an unterminated literal or comment is instead reported by the
/// compiler itself, which then aborts the call).
#[proc_macro]
pub fn lex(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_lex, input)
}

/// A compile error at the name of the item it derives for.
#[proc_macro_derive(ErrorAtName)]
pub fn error_at_name(input: TokenStream) -> TokenStream {
    call_core(jorv_probe_error_at_name, input)
}

/// A string literal spelling out every token of the input with its span.
#[proc_macro]
pub fn describe(input: TokenStream) -> TokenStream {
    let mut out = String::new();
    describe_into(input, &mut out);
    TokenTree::Literal(Literal::string(&out)).into()
}

fn position(span: Span) -> String {
    let (start, end) = (span.start(), span.end());
    format!("{}:{}-{}:{}", start.line(), start.column(), end.line(), end.column())
}

fn describe_into(stream: TokenStream, out: &mut String) {
    for tree in stream {
        let at = position(tree.span());
        match tree {
            TokenTree::Ident(ident) => out.push_str(&format!("ident {ident} @{at}\n")),
            TokenTree::Punct(punct) => {
                let spacing = if punct.spacing() == Spacing::Joint { "joint" } else { "alone" };
                out.push_str(&format!("punct {} {spacing} @{at}\n", punct.as_char()));
            }
            TokenTree::Literal(literal) => out.push_str(&format!("literal {literal} @{at}\n")),
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => "()",
                    Delimiter::Brace => "{}",
                    Delimiter::Bracket => "[]",
                    Delimiter::None => "none",
                };
                out.push_str(&format!("group {delimiter} @{at}\n"));
                describe_into(group.stream(), out);
                out.push_str("end\n");
            }
        }
    }
}
