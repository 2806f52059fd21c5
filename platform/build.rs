fn main() {
    let root = std::path::PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").unwrap());
    jorv_build::CMakeBuild::new()
        .watch("proc_macro")
        .watch("support")
        .watch("syntax")
        .watch("toml")
        .export_include(&root)
        .build(&["jorv_syntax", "jorv_toml", "jorv_proc_macro"]);
    jorv_build::link_static_libstdcxx();
}
