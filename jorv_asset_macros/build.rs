fn main() {
    jorv_build::CMakeBuild::new()
        .dependency("jorv_platform")
        .dependency("jorv_macro_utils")
        .watch("src")
        .build(&["jorv_asset_macros_core"]);
}
