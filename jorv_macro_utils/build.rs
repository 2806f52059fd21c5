fn main() {
    let src = std::path::PathBuf::from(std::env::var_os("CARGO_MANIFEST_DIR").unwrap()).join("src");
    jorv_build::CMakeBuild::new()
        .watch("src")
        .define("JORV_PLATFORM_INCLUDE", jorv_build::dependency_include("jorv_platform"))
        .export_include(&src)
        .build(&["jorv_macro_utils_core"]);
}
