fn main() {
    // Compiled by the proc-macro crate that uses it, in one build with that crate's own C++.
    jorv_build::export_cmake_project(
        &["proc_macro", "quote", "support", "syntax", "toml"],
        &["jorv_syntax", "jorv_toml", "jorv_quote", "jorv_proc_macro"],
    );
}
