fn main() {
    jorv_build::CMakeBuild::new()
        .watch("src")
        .define("JORV_PLATFORM_INCLUDE", jorv_build::dependency_include("jorv_platform"))
        .define("JORV_MACRO_UTILS_INCLUDE", jorv_build::dependency_include("jorv_macro_utils"))
        .build(&["jorv_asset_macros_core"]);
}
