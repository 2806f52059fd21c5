//! Build-script helper shared by the packages that carry C++: configures and builds the
//! package's own CMake project inside `OUT_DIR`, optimized whatever cargo's profile, and tells
//! cargo what to link and when to rerun.

use std::env;
use std::path::{Path, PathBuf};
use std::process::Command;

/// One package's CMake build.
pub struct CMakeBuild {
    source: PathBuf,
    defines: Vec<(String, String)>,
    watched: Vec<PathBuf>,
}

impl CMakeBuild {
    /// A build of the CMake project in the package's root directory.
    pub fn new() -> Self {
        let source = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
        CMakeBuild { source, defines: Vec::new(), watched: vec![PathBuf::from("CMakeLists.txt")] }
    }

    /// Passes `-D<name>=<value>` to the configure step.
    pub fn define(mut self, name: &str, value: impl Into<String>) -> Self {
        self.defines.push((name.to_string(), value.into()));
        self
    }

    /// A file or directory (relative to the package) whose change reruns the build script.
    pub fn watch(mut self, path: &str) -> Self {
        self.watched.push(PathBuf::from(path));
        self
    }

    /// Include directory handed to dependents through `links` metadata.
    pub fn export_include(self, dir: &Path) -> Self {
        println!("cargo:include={}", dir.display());
        self
    }

    /// Configures and builds, then links the named static libraries, in that order.
    pub fn build(self, libraries: &[&str]) {
        for path in &self.watched {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
        // Ninja builds the libraries in parallel; the Makefiles generator builds one target at a
        // time. A build directory per generator, since CMake cannot switch one over.
        let ninja = has_ninja();
        let build_dir = out.join(if ninja { "cmake-build-ninja" } else { "cmake-build-make" });
        let lib_dir = out.join("lib");
        let mut configure = Command::new("cmake");
        if ninja {
            configure.arg("-G").arg("Ninja");
        }
        configure
            .arg("-S")
            .arg(&self.source)
            .arg("-B")
            .arg(&build_dir)
            .arg("-DCMAKE_BUILD_TYPE=Release")
            // The derive runs in every user build, and cargo builds it unoptimized: keep the
            // C++ at -O2 whatever the profile.
            .arg("-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
            .arg("-DCMAKE_POSITION_INDEPENDENT_CODE=ON")
            .arg(format!("-DCMAKE_ARCHIVE_OUTPUT_DIRECTORY={}", lib_dir.display()));
        for (name, value) in &self.defines {
            configure.arg(format!("-D{name}={value}"));
        }
        run(&mut configure);
        let jobs = env::var("NUM_JOBS").unwrap_or_else(|_| "1".to_string());
        let mut build = Command::new("cmake");
        // The standalone project holds only the libraries: build them all in one parallel run.
        build.arg("--build").arg(&build_dir).arg("--parallel").arg(jobs);
        run(&mut build);
        println!("cargo:rustc-link-search=native={}", lib_dir.display());
        for library in libraries {
            println!("cargo:rustc-link-lib=static={library}");
        }
    }
}

impl Default for CMakeBuild {
    fn default() -> Self {
        Self::new()
    }
}

/// The include directory that dependency `links` name exported, as `DEP_<NAME>_INCLUDE`.
pub fn dependency_include(links: &str) -> String {
    let key = format!("DEP_{}_INCLUDE", links.to_uppercase());
    env::var(&key).unwrap_or_else(|_| panic!("{key} is not set: is the dependency declared?"))
}

/// Links the C++ standard library statically: rustc does not load one itself, so a shared one
/// would cost every compiler run that loads the derive a library load.
pub fn link_static_libstdcxx() {
    let output = Command::new("c++").arg("-print-file-name=libstdc++.a").output();
    if let Ok(output) = output {
        let path = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
        if let Some(dir) = path.parent().filter(|_| path.is_absolute()) {
            println!("cargo:rustc-link-search=native={}", dir.display());
        }
    }
    println!("cargo:rustc-link-lib=static:-bundle=stdc++");
}

fn has_ninja() -> bool {
    Command::new("ninja").arg("--version").output().map(|o| o.status.success()).unwrap_or(false)
}

fn run(command: &mut Command) {
    let status = command.status().unwrap_or_else(|e| panic!("failed to run {command:?}: {e}"));
    assert!(status.success(), "{command:?} failed with {status}");
}
