fn main() {
    jorv_build::CxxBuild::new("src", "src").dependency("jorv_platform").compile();
}
