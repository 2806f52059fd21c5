//! Build-script helper shared by the packages that carry C++.
//!
//! A library package (the platform layers, the macro utilities) only exports where its CMake
//! project is and which static libraries it makes. The proc-macro crate at the end of the chain
//! builds its own CMake project together with those of all its C++ dependencies in one CMake
//! build inside `OUT_DIR`, optimized whatever cargo's profile, so every file compiles in one
//! parallel run instead of one package after another. Then it tells cargo what to link and
//! when to rerun.

use std::env;
use std::fmt::Write as _;
use std::path::{Path, PathBuf};
use std::process::Command;

/// What a library package exports to the build that compiles it: its CMake project and its
/// static libraries, in link order (a library before the ones it uses).
pub fn export_cmake_project(watched: &[&str], libraries: &[&str]) {
    let root = manifest_dir();
    println!("cargo:cmake_source={}", root.display());
    println!("cargo:libraries={}", libraries.join(","));
    let watched: Vec<String> = watched.iter().map(|w| root.join(w).display().to_string()).collect();
    println!("cargo:watch={}", watched.join(";"));
    println!("cargo:rerun-if-changed=CMakeLists.txt");
}

/// The CMake build of a proc-macro package and its C++ dependencies.
pub struct CMakeBuild {
    source: PathBuf,
    dependencies: Vec<Dependency>,
    watched: Vec<PathBuf>,
}

struct Dependency {
    source: PathBuf,
    libraries: Vec<String>,
    watched: Vec<PathBuf>,
}

impl CMakeBuild {
    /// A build of the CMake project in the package's root directory.
    pub fn new() -> Self {
        CMakeBuild {
            source: manifest_dir(),
            dependencies: Vec::new(),
            watched: vec![PathBuf::from("CMakeLists.txt")],
        }
    }

    /// Builds the CMake project that the dependency with this `links` name exported (see
    /// [`export_cmake_project`]) in the same build, before this package's own. Name the
    /// dependencies in build order (a library after those it uses).
    pub fn dependency(mut self, links: &str) -> Self {
        let source = PathBuf::from(metadata(links, "CMAKE_SOURCE"));
        let libraries = metadata(links, "LIBRARIES")
            .split(',')
            .filter(|l| !l.is_empty())
            .map(str::to_string)
            .collect();
        let watched = metadata(links, "WATCH")
            .split(';')
            .filter(|w| !w.is_empty())
            .map(PathBuf::from)
            .chain([source.join("CMakeLists.txt")])
            .collect();
        self.dependencies.push(Dependency { source, libraries, watched });
        self
    }

    /// A file or directory (relative to the package) whose change reruns the build script.
    pub fn watch(mut self, path: &str) -> Self {
        self.watched.push(PathBuf::from(path));
        self
    }

    /// Configures and builds, then links the package's own static libraries, those of its
    /// dependencies, and the C++ standard library, in that order.
    pub fn build(self, libraries: &[&str]) {
        for path in self.watched.iter().chain(self.dependencies.iter().flat_map(|d| &d.watched)) {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
        let project = out.join("cmake-project");
        std::fs::create_dir_all(&project).expect("create the CMake project directory");
        write_if_changed(&project.join("CMakeLists.txt"), &self.top_level_project());
        // Ninja builds every file in parallel; the Makefiles generator builds one target at a
        // time. A build directory per generator, since CMake cannot switch one over.
        let ninja = has_ninja();
        let build_dir = out.join(if ninja { "cmake-build-ninja" } else { "cmake-build-make" });
        forget_other_source(&build_dir, &project);
        let lib_dir = out.join("lib");
        let mut configure = Command::new("cmake");
        if ninja {
            configure.arg("-G").arg("Ninja");
        }
        configure
            .arg("-S")
            .arg(&project)
            .arg("-B")
            .arg(&build_dir)
            .arg("-DCMAKE_BUILD_TYPE=Release")
            // The derive runs in every user build, and cargo builds it unoptimized: keep the
            // C++ at -O2 whatever the profile.
            .arg("-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
            .arg("-DCMAKE_POSITION_INDEPENDENT_CODE=ON")
            // Files compiled a few at a time share the parsing of their headers, which is most
            // of each file's compile time.
            .arg("-DCMAKE_UNITY_BUILD=ON")
            .arg("-DCMAKE_UNITY_BUILD_BATCH_SIZE=4")
            .arg(format!("-DCMAKE_ARCHIVE_OUTPUT_DIRECTORY={}", lib_dir.display()));
        run(&mut configure);
        let jobs = env::var("NUM_JOBS").unwrap_or_else(|_| "1".to_string());
        let mut build = Command::new("cmake");
        // The project holds only the libraries: build them all in one parallel run.
        build.arg("--build").arg(&build_dir).arg("--parallel").arg(jobs);
        run(&mut build);
        println!("cargo:rustc-link-search=native={}", lib_dir.display());
        let own = libraries.iter().map(|l| l.to_string());
        let theirs = self.dependencies.iter().rev().flat_map(|d| d.libraries.iter().cloned());
        for library in own.chain(theirs) {
            println!("cargo:rustc-link-lib=static={library}");
        }
        link_static_libstdcxx();
    }

    /// The top-level CMake project: every dependency's project, then this package's.
    fn top_level_project(&self) -> String {
        let mut text = String::from(
            "# Generated by the build script: the package's C++ and its dependencies' in one build.\n\
             cmake_minimum_required(VERSION 3.20)\n\
             project(jorv_cargo_build CXX)\n\
             set(CMAKE_CXX_STANDARD 20)\n\
             set(CMAKE_CXX_STANDARD_REQUIRED ON)\n\
             set(CMAKE_CXX_EXTENSIONS OFF)\n\
             # Warnings are shown, not fatal: a user's newer compiler must not break their build.\n\
             add_compile_options(-Wall -Wextra)\n",
        );
        let sources = self.dependencies.iter().map(|d| &d.source).chain([&self.source]);
        for (i, source) in sources.enumerate() {
            let _ = writeln!(text, "add_subdirectory(\"{}\" project-{i})", cmake_path(source));
        }
        text
    }
}

impl Default for CMakeBuild {
    fn default() -> Self {
        Self::new()
    }
}

/// Links the C++ standard library statically: rustc does not load one itself, so a shared one
/// would cost every compiler run that loads the derive a library load.
fn link_static_libstdcxx() {
    let output = Command::new("c++").arg("-print-file-name=libstdc++.a").output();
    if let Ok(output) = output {
        let path = PathBuf::from(String::from_utf8_lossy(&output.stdout).trim());
        if let Some(dir) = path.parent().filter(|_| path.is_absolute()) {
            println!("cargo:rustc-link-search=native={}", dir.display());
        }
    }
    println!("cargo:rustc-link-lib=static:-bundle=stdc++");
}

fn manifest_dir() -> PathBuf {
    PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"))
}

/// A value that the dependency with this `links` name exported, as `DEP_<NAME>_<KEY>`.
fn metadata(links: &str, key: &str) -> String {
    let name = format!("DEP_{}_{key}", links.to_uppercase());
    env::var(&name).unwrap_or_else(|_| panic!("{name} is not set: is the dependency declared?"))
}

/// A path as a quoted CMake argument: forward slashes, and `"`, `\` and `$` escaped.
fn cmake_path(path: &Path) -> String {
    let text = path.display().to_string().replace('\\', "/");
    text.replace('"', "\\\"").replace('$', "\\$")
}

/// Writes `text` unless the file already holds it, so an unchanged project does not make
/// CMake configure again from scratch.
fn write_if_changed(path: &Path, text: &str) {
    if std::fs::read_to_string(path).ok().as_deref() != Some(text) {
        std::fs::write(path, text).unwrap_or_else(|e| panic!("write {}: {e}", path.display()));
    }
}

/// Empties a build directory that an earlier build script configured for another source
/// directory, which CMake refuses to reuse.
fn forget_other_source(build_dir: &Path, source: &Path) {
    let Ok(cache) = std::fs::read_to_string(build_dir.join("CMakeCache.txt")) else { return };
    let home = cache.lines().find_map(|l| l.strip_prefix("CMAKE_HOME_DIRECTORY:INTERNAL="));
    if home.is_some_and(|home| Path::new(home) != source) {
        let _ = std::fs::remove_dir_all(build_dir);
    }
}

fn has_ninja() -> bool {
    Command::new("ninja").arg("--version").output().map(|o| o.status.success()).unwrap_or(false)
}

fn run(command: &mut Command) {
    let status = command.status().unwrap_or_else(|e| panic!("failed to run {command:?}: {e}"));
    assert!(status.success(), "{command:?} failed with {status}");
}
