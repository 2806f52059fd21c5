fn main() {
    // Compiled by the proc-macro crate that uses it, in one run with that crate's own C++.
    jorv_build::export_sources("src", "src");
}
