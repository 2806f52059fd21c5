/* The C ABI between the Rust adapter and the C++ core of a derive.
 *
 * A token stream crosses as one byte buffer, a sequence of records (integers little-endian):
 *   'I' span:u32 len:u32 bytes   identifier      'R' ... the same, raw (r#) identifier
 *   'P' span:u32 ch:u8           punct, alone    'J' ... the same, joint
 *   'L' span:u32 len:u32 bytes   literal, as its source text
 *   'G' span:u32 delim:u8        group opens (0 parenthesis, 1 brace, 2 bracket, 3 none)
 *   'E'                          group closes
 * A span is a handle of the current call, issued by the Rust side: 0 is the call site; every
 * token it hands over (input or lexed) gets its own handle.
 *
 * Ownership: each side frees what it allocates. The input and the lex answers belong to the
 * Rust side and stay valid for the whole call; the result buffer belongs to the C++ side and is
 * released with jorv_bridge_free. Nothing unwinds across this boundary, and everything here is
 * used only on the thread that the compiler calls the derive on. */
#ifndef JORV_PROC_MACRO_ABI_H
#define JORV_PROC_MACRO_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { JORV_LEX_OK = 0, JORV_LEX_REFUSED = 1, JORV_LEX_FAILED = 2 };

/* Lexes `text` with the compiler. On JORV_LEX_OK, *out is the encoded stream; on
 * JORV_LEX_FAILED it is the UTF-8 panic message; on JORV_LEX_REFUSED it is empty. The buffer is
 * owned by the Rust side and valid until the call ends. */
typedef int32_t (*jorv_lex_fn)(void* context, const uint8_t* text, size_t text_len,
                               const uint8_t** out, size_t* out_len);

typedef struct JorvCall {
    const uint8_t* input;
    size_t input_len;
    void* context;
    jorv_lex_fn lex;
} JorvCall;

enum { JORV_STATUS_OK = 0, JORV_STATUS_PANIC = 1 };

typedef struct JorvResult {
    int32_t status;      /* JORV_STATUS_OK: data is the encoded output stream */
    uint8_t* data;       /* JORV_STATUS_PANIC: data is the UTF-8 panic message */
    size_t len;
} JorvResult;

/* Entry point shape of every derive's C++ core. */
typedef JorvResult (*jorv_derive_fn)(const JorvCall* call);

void jorv_bridge_free(uint8_t* data);

#ifdef __cplusplus
}
#endif

#endif
