//! The Rust half of the bridge between the compiler and a derive's C++ core (the C ABI of
//! `abi.h`): hands the input to the core token by token with a span handle each, serves its lex
//! requests the same way, and builds the answer from the core's calls (cloning the input's
//! groups and literals that the core names as unchanged), or raises its panic.
//!
//! Cargo builds this code unoptimised in users' builds, so it does no more than the calls only
//! it can make: one `proc_macro` call per token. Reading and checking the tokens is the core's.

// `unsafe` blocks inside `unsafe fn`s are required from Rust 2024 on and count as used on every
// version with this lint on (without it, Rust before 1.65 warns that they are unnecessary).
#![warn(unsafe_op_in_unsafe_fn)]

extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::any::Any;
use std::ffi::c_void;
use std::fmt::Write;
use std::panic::{catch_unwind, AssertUnwindSafe};

/// A C++ token stream under construction (`JorvBuilder` in abi.h).
#[repr(C)]
pub struct JorvBuilder {
    _opaque: [u8; 0],
}

/// The core's calls that build the answer (`JorvOutput` in abi.h).
#[repr(C)]
pub struct JorvOutput {
    ident: unsafe extern "C" fn(*mut c_void, *const u8, usize, i32, i32, u32),
    punct: unsafe extern "C" fn(*mut c_void, u32, i32, u32),
    literal: unsafe extern "C" fn(*mut c_void, *const u8, usize, u32),
    integer: unsafe extern "C" fn(*mut c_void, u32, u32),
    open: unsafe extern "C" fn(*mut c_void, i32, u32, usize),
    close: unsafe extern "C" fn(*mut c_void),
    original: unsafe extern "C" fn(*mut c_void, u32),
}

/// One call's input to the core (`JorvCall` in abi.h).
#[repr(C)]
pub struct JorvCall {
    input: *mut JorvBuilder,
    context: *mut c_void,
    lex: unsafe extern "C" fn(
        *mut c_void,
        *const u8,
        usize,
        *mut JorvBuilder,
        *mut *const u8,
        *mut usize,
    ) -> i32,
    output: JorvOutput,
}

/// The core's answer (`JorvResult` in abi.h); its message belongs to the C++ side.
#[repr(C)]
pub struct JorvResult {
    status: i32,
    message: *mut u8,
    message_len: usize,
}

/// The C entry of a derive's C++ core (`jorv_core_entry_fn` in abi.h).
pub type CoreEntry = unsafe extern "C" fn(*const JorvCall) -> JorvResult;

const STATUS_OK: i32 = 0;
const LEX_OK: i32 = 0;
const LEX_REFUSED: i32 = 1;
const LEX_FAILED: i32 = 2;

extern "C" {
    fn jorv_bridge_free(message: *mut u8);
    fn jorv_builder_new() -> *mut JorvBuilder;
    fn jorv_builder_free(builder: *mut JorvBuilder);
    fn jorv_builder_text(builder: *mut JorvBuilder, text: *const u8, len: usize);
    fn jorv_builder_ident(builder: *mut JorvBuilder, text: *const u8, len: usize, span: u32);
    fn jorv_builder_punct(builder: *mut JorvBuilder, ch: u32, joint: i32, span: u32);
    fn jorv_builder_literal(builder: *mut JorvBuilder, text: *const u8, len: usize, span: u32);
    fn jorv_builder_open(builder: *mut JorvBuilder, delimiter: i32, span: u32);
    fn jorv_builder_close(builder: *mut JorvBuilder);
}

/// The input builder, released however the call ends.
struct Input(*mut JorvBuilder);

impl Drop for Input {
    fn drop(&mut self) {
        unsafe { jorv_builder_free(self.0) }
    }
}

/// State of one call: the spans behind the handles, the groups and literals handed over (for
/// the core's `original` calls), the answer's open groups (innermost in `trees`), the last lex
/// failure's message, the first fault of the answer, and the payload of a panic of the compiler
/// itself (a fatal lexing error), which ends the call once the core has returned.
struct Context {
    spans: Vec<Span>,
    originals: Vec<TokenTree>,
    trees: Vec<TokenTree>,
    open: Vec<(Vec<TokenTree>, Delimiter, Span)>,
    message: String,
    fault: Option<String>,
    compiler_panic: Option<Box<dyn Any + Send>>,
}

/// Runs a derive's C++ core, through its C entry `core`, on `input` and returns its answer;
/// re-raises its panic.
pub fn call_core(core: CoreEntry, input: TokenStream) -> TokenStream {
    let mut cx = Context {
        spans: Vec::with_capacity(256),
        originals: Vec::with_capacity(16),
        trees: Vec::with_capacity(16),
        open: Vec::new(),
        message: String::new(),
        fault: None,
        compiler_panic: None,
    };
    cx.spans.push(Span::call_site());
    let builder = Input(unsafe { jorv_builder_new() });
    if builder.0.is_null() {
        panic!("memory allocation failed");
    }
    walk(&mut cx.spans, &mut cx.originals, input, builder.0);
    let cx_ptr: *mut Context = &mut cx;
    let call = JorvCall {
        input: builder.0,
        context: cx_ptr.cast(),
        lex: lex_callback,
        output: JorvOutput {
            ident: ident_callback,
            punct: punct_callback,
            literal: literal_callback,
            integer: integer_callback,
            open: open_callback,
            close: close_callback,
            original: original_callback,
        },
    };
    // SAFETY: `call`, its builder and `cx` outlive the core's run, which calls back only on
    // this thread and only while it runs; the message it returns is read once and handed back.
    let result = unsafe { core(&call) };
    drop(builder);
    let message = if result.status == STATUS_OK || result.message.is_null() {
        None
    } else {
        let bytes = unsafe { std::slice::from_raw_parts(result.message, result.message_len) };
        Some(String::from_utf8_lossy(bytes).into_owned())
    };
    if !result.message.is_null() {
        unsafe { jorv_bridge_free(result.message) };
    }
    // The compiler's own panic (a fatal lexing error, say) goes back to it as it was raised.
    if let Some(payload) = cx.compiler_panic.take() {
        std::panic::resume_unwind(payload);
    }
    if result.status != STATUS_OK {
        let message = message.unwrap_or_else(|| "memory allocation failed".to_string());
        panic!("{message}");
    }
    if let Some(fault) = cx.fault.take() {
        panic!("{fault}");
    }
    if !cx.open.is_empty() {
        panic!("malformed token stream from the C++ core");
    }
    // The compiler releases every handle of the call when it returns; dropping the kept trees
    // one by one would cost a request each, so only the vector's own memory is freed.
    let mut originals = std::mem::take(&mut cx.originals);
    // SAFETY: emptying the vector only leaks its trees, which own nothing but handles.
    unsafe { originals.set_len(0) };
    TokenStream::from_iter(cx.trees)
}

/// Writes a token's text straight into the builder, with no `String` in between.
struct Text(*mut JorvBuilder);

impl std::fmt::Write for Text {
    fn write_str(&mut self, s: &str) -> std::fmt::Result {
        unsafe { jorv_builder_text(self.0, s.as_ptr(), s.len()) };
        Ok(())
    }
}

/// Hands `stream` to `into`, each token with a new span handle, and keeps its groups and
/// literals in order. Recurses per group, which the compiler's own nesting limit bounds.
fn walk(
    spans: &mut Vec<Span>,
    originals: &mut Vec<TokenTree>,
    stream: TokenStream,
    into: *mut JorvBuilder,
) {
    for tree in stream {
        let span = spans.len() as u32;
        spans.push(tree.span());
        match tree {
            TokenTree::Ident(ident) => {
                let _ = write!(Text(into), "{ident}");
                unsafe { jorv_builder_ident(into, std::ptr::null(), 0, span) };
            }
            TokenTree::Punct(punct) => unsafe {
                jorv_builder_punct(
                    into,
                    punct.as_char() as u32,
                    (punct.spacing() == Spacing::Joint) as i32,
                    span,
                )
            },
            TokenTree::Literal(literal) => {
                let _ = write!(Text(into), "{literal}");
                unsafe { jorv_builder_literal(into, std::ptr::null(), 0, span) };
                originals.push(TokenTree::Literal(literal));
            }
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                };
                let inner = group.stream();
                originals.push(TokenTree::Group(group));
                unsafe { jorv_builder_open(into, delimiter, span) };
                walk(spans, originals, inner, into);
                unsafe { jorv_builder_close(into) };
            }
        }
    }
}

// The callbacks below run with the core's frames beneath them, so none of them may panic: the
// core has checked what they are given, the span table is read with `get`, and the compiler is
// asked only inside `catch_unwind`.

unsafe fn context<'a>(context: *mut c_void) -> &'a mut Context {
    // SAFETY: `context` is the `Context` of the call in progress, on this thread.
    unsafe { &mut *context.cast::<Context>() }
}

unsafe fn text<'a>(text: *const u8, len: usize) -> &'a str {
    // SAFETY: the core hands over valid UTF-8 that lives for the callback. (A raw slice
    // pointer, since `slice::from_raw_parts` checks its preconditions in unoptimised builds.)
    unsafe { &*(std::ptr::slice_from_raw_parts(text, len) as *const str) }
}

fn span_of(cx: &mut Context, handle: u32) -> Span {
    match cx.spans.get(handle as usize) {
        Some(span) => *span,
        None => {
            fault(cx, format!("unknown span handle {handle} from the C++ core"));
            cx.spans[0]
        }
    }
}

fn fault(cx: &mut Context, message: String) {
    if cx.fault.is_none() {
        cx.fault = Some(message);
    }
}

/// Runs a request that the compiler may refuse with a panic: an error of its own is kept to be
/// re-raised, any other becomes the answer's fault.
fn ask<T>(cx: &mut Context, what: &str, request: impl FnOnce() -> T) -> Option<T> {
    match catch_unwind(AssertUnwindSafe(request)) {
        Ok(value) => Some(value),
        Err(payload) => {
            let message = panic_message(payload.as_ref());
            fault(cx, format!("{what} from the C++ core: {message}"));
            None
        }
    }
}

fn new_ident(text: &str, raw: bool, span: Span) -> Ident {
    if raw {
        Ident::new_raw(text, span)
    } else {
        Ident::new(text, span)
    }
}

// An ASCII identifier was checked by the core; only the compiler can judge a Unicode one.
fn push_ident(cx: &mut Context, text: &str, raw: bool, unicode: i32, span: Span) {
    let ident = if unicode == 0 {
        new_ident(text, raw, span)
    } else {
        match ask(cx, "invalid identifier", || new_ident(text, raw, span)) {
            Some(ident) => ident,
            None => return,
        }
    };
    cx.trees.push(TokenTree::Ident(ident));
}

unsafe extern "C" fn ident_callback(
    cx: *mut c_void,
    ptr: *const u8,
    len: usize,
    raw: i32,
    unicode: i32,
    span: u32,
) {
    let cx = unsafe { context(cx) };
    let span = span_of(cx, span);
    push_ident(cx, unsafe { text(ptr, len) }, raw != 0, unicode, span);
}

unsafe extern "C" fn punct_callback(cx: *mut c_void, ch: u32, joint: i32, span: u32) {
    let cx = unsafe { context(cx) };
    let span = span_of(cx, span);
    let mut punct =
        Punct::new(ch as u8 as char, if joint != 0 { Spacing::Joint } else { Spacing::Alone });
    punct.set_span(span);
    cx.trees.push(TokenTree::Punct(punct));
}

unsafe extern "C" fn literal_callback(cx: *mut c_void, ptr: *const u8, len: usize, span: u32) {
    let cx = unsafe { context(cx) };
    let span = span_of(cx, span);
    let text = unsafe { text(ptr, len) };
    let parsed = catch_unwind(AssertUnwindSafe(|| text.parse::<Literal>()));
    match parsed {
        Ok(Ok(mut literal)) => {
            literal.set_span(span);
            cx.trees.push(TokenTree::Literal(literal));
        }
        Ok(Err(_)) => fault(cx, format!("invalid literal from the C++ core: {text}")),
        // The compiler reported the text itself and aborts the call.
        Err(payload) => {
            if cx.compiler_panic.is_none() {
                cx.compiler_panic = Some(payload);
            }
        }
    }
}

unsafe extern "C" fn integer_callback(cx: *mut c_void, value: u32, span: u32) {
    let cx = unsafe { context(cx) };
    let span = span_of(cx, span);
    let mut literal = Literal::u32_unsuffixed(value);
    literal.set_span(span);
    cx.trees.push(TokenTree::Literal(literal));
}

unsafe extern "C" fn open_callback(cx: *mut c_void, delimiter: i32, span: u32, len: usize) {
    let cx = unsafe { context(cx) };
    let span = span_of(cx, span);
    let delimiter = match delimiter {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        _ => Delimiter::None,
    };
    let outer = std::mem::replace(&mut cx.trees, Vec::with_capacity(len));
    cx.open.push((outer, delimiter, span));
}

unsafe extern "C" fn close_callback(cx: *mut c_void) {
    let cx = unsafe { context(cx) };
    let (outer, delimiter, span) = match cx.open.pop() {
        Some(open) => open,
        None => return fault(cx, "malformed token stream from the C++ core".to_string()),
    };
    let trees = std::mem::replace(&mut cx.trees, outer);
    let mut group = Group::new(delimiter, TokenStream::from_iter(trees));
    group.set_span(span);
    cx.trees.push(TokenTree::Group(group));
}

unsafe extern "C" fn original_callback(cx: *mut c_void, index: u32) {
    let cx = unsafe { context(cx) };
    match cx.originals.get(index as usize) {
        Some(tree) => {
            let tree = tree.clone();
            cx.trees.push(tree);
        }
        None => fault(cx, format!("unknown original {index} from the C++ core")),
    }
}

unsafe extern "C" fn lex_callback(
    context_ptr: *mut c_void,
    text_ptr: *const u8,
    text_len: usize,
    into: *mut JorvBuilder,
    message: *mut *const u8,
    message_len: *mut usize,
) -> i32 {
    let cx = unsafe { context(context_ptr) };
    let bytes = unsafe { std::slice::from_raw_parts(text_ptr, text_len) };
    // Nothing may unwind into the C++ core: a panic of the compiler is reported back as text,
    // and raised again once the core has returned.
    // The core names only the input's trees as originals, so lexed ones are not kept.
    let spans = &mut cx.spans;
    let lexed = catch_unwind(AssertUnwindSafe(|| match std::str::from_utf8(bytes) {
        Ok(text) => match text.parse::<TokenStream>() {
            Ok(stream) => {
                walk(spans, &mut Vec::new(), stream, into);
                true
            }
            Err(_) => false,
        },
        Err(_) => false,
    }));
    match lexed {
        Ok(true) => LEX_OK,
        Ok(false) => LEX_REFUSED,
        Err(payload) => {
            cx.message = panic_message(payload.as_ref());
            if cx.compiler_panic.is_none() {
                cx.compiler_panic = Some(payload);
            }
            unsafe {
                *message = cx.message.as_ptr();
                *message_len = cx.message.len();
            }
            LEX_FAILED
        }
    }
}

fn panic_message(payload: &(dyn Any + Send)) -> String {
    if let Some(s) = payload.downcast_ref::<&str>() {
        (*s).to_string()
    } else if let Some(s) = payload.downcast_ref::<String>() {
        s.clone()
    } else {
        "the compiler's lexer panicked".to_string()
    }
}
