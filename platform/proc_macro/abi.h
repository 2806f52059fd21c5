/* The C ABI between the Rust adapter and the C++ core of a derive.
 *
 * Streams cross one token per call, in order, with no intermediate buffer:
 *   - into C++ (the input, and the compiler's lexing of a text): the Rust side calls the
 *     jorv_builder_* functions on a builder that the C++ side owns;
 *   - out of C++ (the answer): the C++ side calls the JorvOutput callbacks, which build the
 *     compiler's tokens on the Rust side; a group or literal copied unchanged from the input
 *     goes back as one `original` call, and the Rust side clones the tree it kept.
 * A group is its open call, its tokens, then its close call. A span is a handle of the current
 * call, issued by the Rust side: 0 is the call site; every token it hands over (input or lexed)
 * gets its own handle, numbered on from 1 in the order handed over. It keeps the input's groups
 * and literals, in that order, for the `original` calls.
 *
 * Ownership: each side frees what it allocates. The input builder is made with
 * jorv_builder_new and released with jorv_builder_free by the Rust side; the panic message of a
 * result belongs to the C++ side and is released with jorv_bridge_free. Nothing unwinds across
 * this boundary in either direction: the C++ side checks every token it writes (identifier
 * text, punct character) so that the callbacks never have a reason to panic. Everything here is
 * used only on the thread that the compiler calls the derive on. */
#ifndef JORV_PROC_MACRO_ABI_H
#define JORV_PROC_MACRO_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A C++ token stream under construction. */
typedef struct JorvBuilder JorvBuilder;

enum {
    JORV_DELIM_PARENTHESIS = 0,
    JORV_DELIM_BRACE = 1,
    JORV_DELIM_BRACKET = 2,
    JORV_DELIM_NONE = 3
};

JorvBuilder* jorv_builder_new(void);
void jorv_builder_free(JorvBuilder* builder);
/* Appends to the text of the next identifier or literal, whose call adds its own `text` last
 * (so a token can be written in pieces). */
void jorv_builder_text(JorvBuilder* builder, const uint8_t* text, size_t len);
/* An identifier as the compiler prints it: a raw one is `r#` and its name. */
void jorv_builder_ident(JorvBuilder* builder, const uint8_t* text, size_t len, uint32_t span);
/* A punct; `joint` is 0 or 1. */
void jorv_builder_punct(JorvBuilder* builder, uint32_t ch, int32_t joint, uint32_t span);
/* A literal as its source text. */
void jorv_builder_literal(JorvBuilder* builder, const uint8_t* text, size_t len, uint32_t span);
void jorv_builder_open(JorvBuilder* builder, int32_t delimiter, uint32_t span);
void jorv_builder_close(JorvBuilder* builder);

enum { JORV_LEX_OK = 0, JORV_LEX_REFUSED = 1, JORV_LEX_FAILED = 2 };

/* Lexes `text` with the compiler. On JORV_LEX_OK the tokens went into `into`; on
 * JORV_LEX_FAILED *message is the UTF-8 panic message, owned by the Rust side and valid until
 * the call ends; on JORV_LEX_REFUSED nothing was written. */
typedef int32_t (*jorv_lex_fn)(void* context, const uint8_t* text, size_t text_len,
                               JorvBuilder* into, const uint8_t** message, size_t* message_len);

/* The answer's tokens, in order, each with the span handle it carries. The C++ side has checked
 * them: an identifier is valid for the compiler's client (ASCII, or `$crate`) unless `unicode`
 * is 1, in which case only the compiler can tell; `raw` is 1 for a raw identifier, whose text
 * is its name without `r#` and may be a keyword; a punct
 * is one of the compiler's punct characters; `integer` is an unsuffixed decimal literal. */
typedef struct JorvOutput {
    void (*ident)(void* context, const uint8_t* text, size_t len, int32_t raw, int32_t unicode,
                  uint32_t span);
    void (*punct)(void* context, uint32_t ch, int32_t joint, uint32_t span);
    void (*literal)(void* context, const uint8_t* text, size_t len, uint32_t span);
    void (*integer)(void* context, uint32_t value, uint32_t span);
    /* `len`: the number of token trees directly inside the group */
    void (*open)(void* context, int32_t delimiter, uint32_t span, size_t len);
    void (*close)(void* context);
    /* The input's group or literal number `index` (from 0, in the order handed over, a group
     * before what it holds), as the compiler gave it: the C++ side has checked that the
     * answer's tree equals it. */
    void (*original)(void* context, uint32_t index);
} JorvOutput;

typedef struct JorvCall {
    JorvBuilder* input; /* the call's input, complete; the core takes its stream */
    void* context;      /* handed back to every callback */
    jorv_lex_fn lex;
    JorvOutput output;
} JorvCall;

enum { JORV_STATUS_OK = 0, JORV_STATUS_PANIC = 1 };

typedef struct JorvResult {
    int32_t status;   /* JORV_STATUS_OK: the answer went to the output callbacks, message is null */
    uint8_t* message; /* JORV_STATUS_PANIC: the UTF-8 panic message */
    size_t message_len;
} JorvResult;

/* The C entry of a derive's C++ core: runs it for one call. */
typedef JorvResult (*jorv_core_entry_fn)(const JorvCall* call);

void jorv_bridge_free(uint8_t* message);

#ifdef __cplusplus
}
#endif

#endif
