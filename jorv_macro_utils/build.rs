fn main() {
    // Compiled by the proc-macro crate that uses it, in one build with that crate's own C++.
    jorv_build::export_cmake_project(&["src"], &["jorv_macro_utils_core"]);
}
