//! Build-script helper shared by the packages that carry C++.
//!
//! A package's C++ is every `.cpp` file under its source folder, folders named `tests`,
//! `testing`, `fuzz` and `tools` left out; the CMake build of the repository finds its libraries'
//! sources by the same rule. A library package (the platform layers, the macro utilities)
//! compiles nothing itself: it exports where its sources and headers are through cargo's `links`
//! metadata. The proc-macro crate at the end of the chain compiles its own C++ and that of its
//! dependencies in one parallel run (cargo runs the build scripts of `links` packages one after
//! another, so one run per package would queue three compiles), links the result with the C++
//! standard library, and tells cargo when to rerun.
//!
//! The `cc` crate decides the compiler and its flags (`CXX`, else `c++`; `CXXFLAGS` added; `-O2`
//! whatever cargo's profile, as the derive runs in every build of its users) and makes the
//! archive. The compile commands run here, on as many threads as cargo has jobs: `cc` 1.0.73
//! compiles in parallel only with its `parallel` feature, whose `jobserver` and `libc` crates
//! would put half a second on the critical path of a cold build.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

/// Folders whose C++ belongs to tests or tools, not to the library.
const EXCLUDED_DIRS: [&str; 4] = ["tests", "testing", "fuzz", "tools"];

/// Files of one folder compiled as one translation unit share the parsing of the headers they
/// include, which is most of each file's compile time. Measured on 8 jobs: 3.4 s for the derive
/// crate's C++ in pairs, 3.5 s in threes or fours, 4.4 s one by one.
const BATCH_SIZE: usize = 2;

/// What a library package exports to the proc-macro crate that compiles it: its source folder
/// and the folder its headers are included from, both relative to the package.
pub fn export_sources(sources: &str, include: &str) {
    println!("cargo:sources={}", package_path(sources).display());
    println!("cargo:include={}", package_path(include).display());
    // Nothing to rerun for: the metadata names folders, and the compiling crate watches them.
    println!("cargo:rerun-if-changed=build.rs");
}

/// The C++ of a proc-macro package and of the library packages it depends on.
pub struct CxxBuild {
    packages: Vec<Package>,
}

/// One package's part of the build: its source folder and its include folder.
struct Package {
    name: String,
    sources: PathBuf,
    include: PathBuf,
}

impl CxxBuild {
    /// A build of the package's own C++ in `sources`, with headers included from `include`
    /// (both relative to the package).
    pub fn new(sources: &str, include: &str) -> Self {
        let own = Package {
            name: env::var("CARGO_PKG_NAME").expect("CARGO_PKG_NAME"),
            sources: package_path(sources),
            include: package_path(include),
        };
        CxxBuild { packages: vec![own] }
    }

    /// Compiles the C++ that the dependency with this `links` name exported (see
    /// [`export_sources`]) in the same run.
    pub fn dependency(mut self, links: &str) -> Self {
        self.packages.push(Package {
            name: links.to_string(),
            sources: PathBuf::from(metadata(links, "SOURCES")),
            include: PathBuf::from(metadata(links, "INCLUDE")),
        });
        self
    }

    /// Compiles every package's C++ into one static library, and links it and the C++ standard
    /// library into the crate.
    pub fn compile(self) {
        let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
        let crate_name = self.packages[0].name.clone();
        let mut build = cc::Build::new();
        build.cpp(true).opt_level(2).debug(false).define("NDEBUG", None);
        for package in &self.packages {
            build.include(&package.include);
        }
        let compiler = build.get_compiler();
        let standard = if compiler.is_like_msvc() { "/std:c++20" } else { "-std=c++20" };
        build.flag(standard);
        let library = probe(&compiler, standard, &out, &crate_name);

        let batches = out.join("batches");
        let _ = fs::remove_dir_all(&batches);
        fs::create_dir_all(&batches).unwrap_or_else(|e| fail(&batches, e));
        let mut units = Vec::new();
        for package in &self.packages {
            println!("cargo:rerun-if-changed={}", package.sources.display());
            if !package.include.starts_with(&package.sources) {
                println!("cargo:rerun-if-changed={}", package.include.display());
            }
            let mut files = Vec::new();
            find_sources(&package.sources, &mut files);
            units.extend(write_batches(&package.name, &package.sources, &files, &batches));
        }
        let compiler = build.get_compiler();
        for object in compile_all(&compiler, &units) {
            build.object(object);
        }
        for name in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "ARFLAGS"] {
            for variable in target_variables(name) {
                println!("cargo:rerun-if-env-changed={variable}");
            }
        }
        link_standard_library(&mut build, &compiler, library);
        build.compile(&format!("{crate_name}_cxx"));
    }
}

/// The C++ sources under `dir`, in a stable order: every `.cpp` file, excluded folders left out.
fn find_sources(dir: &Path, found: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(dir, e));
    let mut paths: Vec<PathBuf> =
        entries.map(|e| e.unwrap_or_else(|e| fail(dir, e)).path()).collect();
    paths.sort();
    for path in paths {
        let name = path.file_name().and_then(|n| n.to_str()).unwrap_or("");
        if path.is_dir() {
            if !EXCLUDED_DIRS.contains(&name) {
                find_sources(&path, found);
            }
        } else if path.extension().map_or(false, |e| e == "cpp") {
            found.push(path);
        }
    }
}

/// Writes translation units of up to [`BATCH_SIZE`] files of one folder each, and returns their
/// paths. Each unit includes its sources by absolute path, so objects get distinct names inside
/// `OUT_DIR` even where two packages have files of the same name.
fn write_batches(package: &str, root: &Path, files: &[PathBuf], dir: &Path) -> Vec<PathBuf> {
    let mut by_folder: Vec<(PathBuf, Vec<&PathBuf>)> = Vec::new();
    for file in files {
        let folder = file.parent().unwrap_or(root).to_path_buf();
        match by_folder.iter_mut().find(|(f, _)| *f == folder) {
            Some((_, list)) => list.push(file),
            None => by_folder.push((folder, vec![file])),
        }
    }
    let mut units = Vec::new();
    // Named after the package and the folder, numbered so that no two folders share a name.
    for (k, (folder, list)) in by_folder.iter().enumerate() {
        let stem =
            folder.strip_prefix(root).unwrap_or(folder).to_string_lossy().replace(['/', '\\'], "_");
        let stem = if stem.is_empty() { package.to_string() } else { format!("{package}_{stem}") };
        for (i, chunk) in list.chunks(BATCH_SIZE).enumerate() {
            let mut text =
                String::from("// Generated by the build script: one translation unit.\n");
            for file in chunk {
                text.push_str(&format!("#include \"{}\"\n", c_string(file)));
            }
            let unit = dir.join(format!("{stem}_{k}_{i}.cpp"));
            fs::write(&unit, text).unwrap_or_else(|e| fail(&unit, e));
            units.push(unit);
        }
    }
    units
}

/// Compiles every unit into an object beside it, as many at a time as cargo has jobs
/// (`NUM_JOBS`), and returns the objects. The compiler's messages become cargo warnings, as `cc`
/// shows them; a failed compile ends the build script with the compiler's errors.
fn compile_all(compiler: &cc::Tool, units: &[PathBuf]) -> Vec<PathBuf> {
    let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).unwrap_or(1usize);
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    let compile = |unit: &Path| -> (Output, String) {
        let object = unit.with_extension("o");
        let mut command = compiler.to_command();
        if compiler.is_like_msvc() && !compiler.is_like_clang() {
            command.arg(format!("-Fo{}", object.display()));
        } else {
            command.arg("-o").arg(&object);
        }
        command.arg("-c").arg(unit);
        let shown = format!("{command:?}");
        let output = command.output().unwrap_or_else(|e| panic!("failed to run {shown}: {e}"));
        (output, shown)
    };
    thread::scope(|scope| {
        for _ in 0..jobs.clamp(1, units.len().max(1)) {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let unit = match units.get(i) {
                    Some(unit) => unit,
                    None => break,
                };
                let (output, shown) = compile(unit);
                let messages = String::from_utf8_lossy(&output.stderr);
                let mut failures = failures.lock().unwrap_or_else(|e| e.into_inner());
                println!("running: {shown}");
                for line in messages.lines() {
                    println!("cargo:warning={line}");
                }
                if !output.status.success() {
                    failures.push(format!("{shown} failed with {}:\n{messages}", output.status));
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap_or_else(|e| e.into_inner());
    if !failures.is_empty() {
        eprintln!("{}", failures.join("\n"));
        panic!("compiling the C++ failed");
    }
    units.iter().map(|unit| unit.with_extension("o")).collect()
}

/// The C++ standard library the compiler uses, as its headers say.
#[derive(Clone, Copy, PartialEq)]
enum Library {
    LibStdCxx,
    LibCxx,
    Other,
}

/// Preprocesses a probe with the compiler and its flags: it must be C++20 and new enough, and
/// its headers tell which standard library it uses. Ends the build script with a one-line
/// message when there is no such compiler.
fn probe(compiler: &cc::Tool, standard: &str, out: &Path, crate_name: &str) -> Library {
    let source = out.join("probe.cpp");
    let text = "#if defined(_MSVC_LANG)\n#define JORV_LANG _MSVC_LANG\n#else\n#define JORV_LANG __cplusplus\n#endif\n\
                #if JORV_LANG < 202002L\n#error \"not C++20\"\n#endif\n\
                #if defined(__clang__) && !defined(__apple_build_version__) && __clang_major__ < 14\n#error \"clang older than 14\"\n#endif\n\
                #if !defined(__clang__) && defined(__GNUC__) && __GNUC__ < 12\n#error \"g++ older than 12\"\n#endif\n\
                #include <version>\n\
                #if defined(_LIBCPP_VERSION)\njorv_library_libcxx\n#elif defined(__GLIBCXX__)\njorv_library_libstdcxx\n#endif\n";
    fs::write(&source, text).unwrap_or_else(|e| fail(&source, e));
    let mut command = compiler.to_command();
    command.arg(standard).arg("-E").arg(&source);
    let needed = format!(
        "a C++20 compiler is needed to build {crate_name}: set CXX or install g++ 12+ or clang 14+"
    );
    let output = match command.output() {
        Ok(output) => output,
        Err(e) => {
            eprintln!("{}: {e}", compiler.path().display());
            eprintln!("{needed}");
            process::exit(1);
        }
    };
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stderr).trim_end());
        eprintln!("{needed}");
        process::exit(1);
    }
    let text = String::from_utf8_lossy(&output.stdout);
    if text.contains("jorv_library_libcxx") {
        Library::LibCxx
    } else if text.contains("jorv_library_libstdcxx") {
        Library::LibStdCxx
    } else {
        Library::Other
    }
}

/// Links the C++ standard library: libstdc++ statically on GNU/Linux (rustc does not load one
/// itself, so a shared one would cost every compiler run that loads the derive a library load),
/// the system's C++ library elsewhere. `CXXSTDLIB` overrides both, as `cc` documents.
fn link_standard_library(build: &mut cc::Build, compiler: &cc::Tool, library: Library) {
    if target_variables("CXXSTDLIB").iter().any(|v| env::var_os(v).is_some()) {
        return;
    }
    let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();
    match library {
        Library::LibStdCxx if os == "linux" && target_env == "gnu" => {
            let mut command = compiler.to_command();
            let output = command.arg("-print-file-name=libstdc++.a").output();
            let archive = output.map(|o| PathBuf::from(String::from_utf8_lossy(&o.stdout).trim()));
            // The compiler prints the bare name when it has no static library: link the shared.
            if let Some(dir) = archive
                .ok()
                .filter(|a| a.is_absolute())
                .and_then(|a| a.parent().map(Path::to_path_buf))
            {
                println!("cargo:rustc-link-search=native={}", dir.display());
                println!("cargo:rustc-link-lib=static:-bundle=stdc++");
                build.cpp_link_stdlib(None);
            }
        }
        Library::LibStdCxx => {
            build.cpp_link_stdlib("stdc++");
        }
        Library::LibCxx => {
            build.cpp_link_stdlib("c++");
        }
        Library::Other => {}
    }
}

/// The names under which `cc` looks up a build variable for the current target, most specific
/// first: `<NAME>_<target>`, `<NAME>_<target_with_underscores>`, `HOST_<NAME>` or `TARGET_<NAME>`,
/// `<NAME>`.
fn target_variables(name: &str) -> Vec<String> {
    let target = env::var("TARGET").unwrap_or_default();
    let host = env::var("HOST").unwrap_or_default();
    let kind = if target == host { "HOST" } else { "TARGET" };
    vec![
        format!("{name}_{target}"),
        format!("{name}_{}", target.replace('-', "_")),
        format!("{kind}_{name}"),
        name.to_string(),
    ]
}

/// A folder of the package being built, from its path relative to the package ("." for the
/// package itself).
fn package_path(relative: &str) -> PathBuf {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    if relative == "." {
        root
    } else {
        root.join(relative)
    }
}

/// A value that the dependency with this `links` name exported, as `DEP_<NAME>_<KEY>`.
fn metadata(links: &str, key: &str) -> OsString {
    let name = format!("DEP_{}_{key}", links.to_uppercase());
    env::var_os(&name).unwrap_or_else(|| panic!("{name} is not set: is the dependency declared?"))
}

/// A path as the text of a C string literal: forward slashes, and `"` and `\` escaped.
fn c_string(path: &Path) -> String {
    let text = path.display().to_string();
    let text = if cfg!(windows) { text.replace('\\', "/") } else { text.replace('\\', "\\\\") };
    text.replace('"', "\\\"")
}

fn fail(path: &Path, error: std::io::Error) -> ! {
    panic!("{}: {error}", path.display())
}
