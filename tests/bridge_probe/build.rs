fn main() {
    jorv_build::CMakeBuild::new()
        .watch("src")
        .define("JORV_PLATFORM_INCLUDE", jorv_build::dependency_include("jorv_platform"))
        .build(&["jorv_bridge_probe_core"]);
}
