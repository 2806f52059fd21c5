fn main() {
    // Compiled by the proc-macro crate that uses it, in one run with that crate's own C++. The
    // layers are the folders of the package; their headers are included as "<layer>/<file>.hpp".
    jorv_build::export_sources(".", ".");
}
