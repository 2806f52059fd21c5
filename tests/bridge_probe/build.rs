fn main() {
    jorv_build::CMakeBuild::new()
        .dependency("jorv_platform")
        .watch("src")
        .build(&["jorv_bridge_probe_core"]);
}
