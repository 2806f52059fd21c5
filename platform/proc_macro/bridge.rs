//! The Rust half of the bridge between the compiler and a derive's C++ core: encodes the input
//! stream with a span handle per token, calls the core through the C ABI of `abi.h`, serves its
//! lex requests, and rebuilds the answer with the spans it names, or raises its panic.

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};

/// One call's input to the core (`JorvCall` in abi.h).
#[repr(C)]
pub struct JorvCall {
    input: *const u8,
    input_len: usize,
    context: *mut c_void,
    lex: unsafe extern "C" fn(*mut c_void, *const u8, usize, *mut *const u8, *mut usize) -> i32,
}

/// The core's answer (`JorvResult` in abi.h); its buffer belongs to the C++ side.
#[repr(C)]
pub struct JorvResult {
    status: i32,
    data: *mut u8,
    len: usize,
}

/// The C++ entry of one derive.
pub type Derive = unsafe extern "C" fn(*const JorvCall) -> JorvResult;

const STATUS_OK: i32 = 0;
const LEX_OK: i32 = 0;
const LEX_REFUSED: i32 = 1;
const LEX_FAILED: i32 = 2;

extern "C" {
    fn jorv_bridge_free(data: *mut u8);
}

/// State of one call: the spans behind the handles, the lex answers handed out so far, and the
/// payload of a panic of the compiler's lexer, which ends the call once the core has unwound.
struct Context {
    spans: Vec<Span>,
    answers: Vec<Vec<u8>>,
    lex_panic: Option<Box<dyn std::any::Any + Send>>,
}

/// Runs the C++ core `derive` on `input` and returns its answer; re-raises its panic.
pub fn expand(derive: Derive, input: TokenStream) -> TokenStream {
    let mut cx = Context { spans: vec![Span::call_site()], answers: Vec::new(), lex_panic: None };
    let mut bytes = Vec::new();
    encode(&mut cx, input, &mut bytes);
    let cx_ptr: *mut Context = &mut cx;
    let call = JorvCall {
        input: bytes.as_ptr(),
        input_len: bytes.len(),
        context: cx_ptr.cast(),
        lex: lex_callback,
    };
    // SAFETY: `call` and the buffers it points to live until the core returns; the core
    // returns a buffer it allocated, which is read once and handed back to it.
    let result = unsafe { derive(&call) };
    let answer: &[u8] = if result.data.is_null() {
        &[]
    } else {
        unsafe { std::slice::from_raw_parts(result.data, result.len) }
    };
    let outcome = if result.status == STATUS_OK {
        Ok(decode(&cx, answer))
    } else {
        Err(String::from_utf8_lossy(answer).into_owned())
    };
    unsafe { jorv_bridge_free(result.data) };
    match outcome {
        Ok(stream) => stream,
        // The compiler's own panic (a fatal lexing error, say) goes back to it as it was raised.
        Err(_) if cx.lex_panic.is_some() => std::panic::resume_unwind(cx.lex_panic.take().unwrap()),
        Err(message) => panic!("{message}"),
    }
}

unsafe extern "C" fn lex_callback(
    context: *mut c_void,
    text: *const u8,
    text_len: usize,
    out: *mut *const u8,
    out_len: *mut usize,
) -> i32 {
    // SAFETY: `context` is the `Context` of the call in progress, on this thread.
    let cx = unsafe { &mut *context.cast::<Context>() };
    let text = unsafe { std::slice::from_raw_parts(text, text_len) };
    // Nothing may unwind into the C++ core: a panic of the compiler is reported back as text.
    let lexed = catch_unwind(AssertUnwindSafe(|| match std::str::from_utf8(text) {
        Ok(text) => text.parse::<TokenStream>().ok(),
        Err(_) => None,
    }));
    let (status, bytes) = match lexed {
        Ok(Some(stream)) => {
            let mut bytes = Vec::new();
            encode(cx, stream, &mut bytes);
            (LEX_OK, bytes)
        }
        Ok(None) => (LEX_REFUSED, Vec::new()),
        Err(payload) => {
            let message = panic_message(payload.as_ref()).into_bytes();
            cx.lex_panic = Some(payload);
            (LEX_FAILED, message)
        }
    };
    cx.answers.push(bytes);
    let answer = cx.answers.last().expect("just pushed");
    unsafe {
        *out = answer.as_ptr();
        *out_len = answer.len();
    }
    status
}

fn panic_message(payload: &(dyn std::any::Any + Send)) -> String {
    if let Some(s) = payload.downcast_ref::<&str>() {
        (*s).to_string()
    } else if let Some(s) = payload.downcast_ref::<String>() {
        s.clone()
    } else {
        "the compiler's lexer panicked".to_string()
    }
}

fn handle(cx: &mut Context, span: Span) -> u32 {
    cx.spans.push(span);
    (cx.spans.len() - 1) as u32
}

fn put_text(out: &mut Vec<u8>, tag: u8, span: u32, text: &str) {
    out.push(tag);
    out.extend_from_slice(&span.to_le_bytes());
    out.extend_from_slice(&(text.len() as u32).to_le_bytes());
    out.extend_from_slice(text.as_bytes());
}

fn encode(cx: &mut Context, stream: TokenStream, out: &mut Vec<u8>) {
    for tree in stream {
        match tree {
            TokenTree::Ident(ident) => {
                let span = handle(cx, ident.span());
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(rest) => put_text(out, b'R', span, rest),
                    None => put_text(out, b'I', span, &text),
                }
            }
            TokenTree::Punct(punct) => {
                let span = handle(cx, punct.span());
                out.push(if punct.spacing() == Spacing::Joint { b'J' } else { b'P' });
                out.extend_from_slice(&span.to_le_bytes());
                out.push(punct.as_char() as u8);
            }
            TokenTree::Literal(literal) => {
                let span = handle(cx, literal.span());
                put_text(out, b'L', span, &literal.to_string());
            }
            TokenTree::Group(group) => {
                let span = handle(cx, group.span());
                out.push(b'G');
                out.extend_from_slice(&span.to_le_bytes());
                out.push(match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                });
                encode(cx, group.stream(), out);
                out.push(b'E');
            }
        }
    }
}

/// Reads the core's answer. The core writes only well-formed streams; anything else is a fault
/// of the core, reported as a panic rather than guessed at.
fn decode(cx: &Context, bytes: &[u8]) -> TokenStream {
    struct Open {
        trees: Vec<TokenTree>,
        delimiter: Delimiter,
        span: Span,
    }
    let mut reader = Reader { bytes, pos: 0 };
    let span_of = |handle: u32| -> Span {
        *cx.spans.get(handle as usize).unwrap_or_else(|| panic!("unknown span handle {handle}"))
    };
    let mut stack = vec![Open { trees: Vec::new(), delimiter: Delimiter::None, span: Span::call_site() }];
    while !reader.done() {
        let tag = reader.u8();
        let tree: TokenTree = match tag {
            b'I' | b'R' | b'L' => {
                let span = span_of(reader.u32());
                let text = reader.text();
                match tag {
                    b'I' => Ident::new(text, span).into(),
                    b'R' => Ident::new_raw(text, span).into(),
                    _ => {
                        let mut literal: Literal = text
                            .parse()
                            .unwrap_or_else(|_| panic!("invalid literal from the C++ core: {text}"));
                        literal.set_span(span);
                        literal.into()
                    }
                }
            }
            b'P' | b'J' => {
                let span = span_of(reader.u32());
                let ch = reader.u8() as char;
                let mut punct =
                    Punct::new(ch, if tag == b'J' { Spacing::Joint } else { Spacing::Alone });
                punct.set_span(span);
                punct.into()
            }
            b'G' => {
                let span = span_of(reader.u32());
                let delimiter = match reader.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => malformed(),
                };
                stack.push(Open { trees: Vec::new(), delimiter, span });
                continue;
            }
            b'E' => {
                if stack.len() < 2 {
                    malformed();
                }
                let open = stack.pop().unwrap();
                let mut group = Group::new(open.delimiter, open.trees.into_iter().collect());
                group.set_span(open.span);
                group.into()
            }
            _ => malformed(),
        };
        stack.last_mut().unwrap().trees.push(tree);
    }
    if stack.len() != 1 {
        malformed();
    }
    stack.pop().unwrap().trees.into_iter().collect()
}

fn malformed() -> ! {
    panic!("malformed token stream from the C++ core")
}

/// Bounds-checked reads of the wire format.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn done(&self) -> bool {
        self.pos == self.bytes.len()
    }
    fn take(&mut self, n: usize) -> &'a [u8] {
        let slice = self.bytes.get(self.pos..self.pos + n).unwrap_or_else(|| malformed());
        self.pos += n;
        slice
    }
    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }
    fn u32(&mut self) -> u32 {
        u32::from_le_bytes(self.take(4).try_into().unwrap())
    }
    fn text(&mut self) -> &'a str {
        let len = self.u32() as usize;
        std::str::from_utf8(self.take(len)).unwrap_or_else(|_| malformed())
    }
}
