// The derive's C++ core through the test connection (no compiler): whole expansions on a cache
// hit and a miss, big items, the time split into parsing, crate path and generation, and the
// growth with the item's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/cargo_manifest.hpp"
#include "jorv_manifest.hpp"
#include "lib.hpp"
#include "proc_macro/testing/test_connection.hpp"
#include "syntax/parse.hpp"

namespace {

using namespace jorv;
using pm::TokenStream;

// A package directory with a manifest, made CARGO_MANIFEST_DIR for the benchmark's lifetime.
class Package {
public:
    explicit Package(std::size_t manifest_lines) {
        char pattern[] = "/tmp/jorv-expand-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        manifest_ = dir_ / "Cargo.toml";
        std::ofstream(manifest_) << bench::cargo_manifest(manifest_lines);
        setenv("CARGO_MANIFEST_DIR", dir_.c_str(), 1);
    }
    ~Package() {
        unsetenv("CARGO_MANIFEST_DIR");
        std::filesystem::remove_all(dir_);
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // Gives the manifest a modification time it has not had, so the next expansion misses.
    void touch() {
        ++stamp_;
        const timespec times[2] = {{stamp_, 0}, {stamp_, 0}};
        utimensat(AT_FDCWD, manifest_.c_str(), times, 0);
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path manifest_;
    std::int64_t stamp_ = 1'000'000'000;
};

TokenStream lex(const std::string& text) {
    return pm::testing::lex_source(text).value();
}

// `struct Big { f0: Handle<A>, ... }` with every third field marked.
std::string named_struct(std::size_t fields) {
    std::string out = "/// A struct.\npub struct Big<'a, T: Clone = u8> where T: Default {\n";
    for (std::size_t i = 0; i < fields; ++i) {
        if (i % 3 == 0) out += "    #[dependency]\n";
        out += "    pub f" + std::to_string(i) + ": Handle<Image>,\n";
    }
    return out + "    pub data: &'a [T],\n}\n";
}

// `enum Many { V0 { #[dependency] h: Handle<A>, n: u32 }, V1(u8), ... }`, half the variants
// with a marked field.
std::string big_enum(std::size_t variants) {
    std::string out = "pub enum Many {\n";
    for (std::size_t i = 0; i < variants; ++i) {
        const std::string v = "V" + std::to_string(i);
        out += i % 2 == 0 ? "    " + v + " { #[dependency] h: Handle<Image>, n: u32 },\n"
                          : "    " + v + "(u8, String),\n";
    }
    return out + "}\n";
}

const char* const kSmall =
    "pub struct Material { #[dependency] pub base: Handle<Image>, #[dependency] pub normal: "
    "Option<Handle<Image>>, pub roughness: f32 }";

// One whole `#[derive(Asset)]` expansion of `text` per iteration, the manifest cached.
void expand_hit(benchmark::State& state, const std::string& text) {
    Package package(12);
    pm::testing::TestConnection connection;
    pm::ConnectionScope scope(connection);
    const TokenStream input = lex(text);
    for (auto _ : state) benchmark::DoNotOptimize(asset_macros::derive_asset(input));
}

void BM_SmallStructHit(benchmark::State& state) {
    expand_hit(state, kSmall);
}
BENCHMARK(BM_SmallStructHit);

void BM_Struct200Fields(benchmark::State& state) {
    expand_hit(state, named_struct(200));
}
BENCHMARK(BM_Struct200Fields);

void BM_Enum100Variants(benchmark::State& state) {
    expand_hit(state, big_enum(100));
}
BENCHMARK(BM_Enum100Variants);

// The small struct with a 200-line manifest read and parsed again in every iteration.
void BM_SmallStructMiss200LineManifest(benchmark::State& state) {
    Package package(200);
    pm::testing::TestConnection connection;
    pm::ConnectionScope scope(connection);
    const TokenStream input = lex(kSmall);
    for (auto _ : state) {
        state.PauseTiming();
        package.touch();
        state.ResumeTiming();
        benchmark::DoNotOptimize(asset_macros::derive_asset(input));
    }
}
BENCHMARK(BM_SmallStructMiss200LineManifest);

// The three stages of one expansion, each alone, on the small struct and on the 200-field one.
void BM_StageParse(benchmark::State& state) {
    const TokenStream input = lex(state.range(0) == 0 ? kSmall : named_struct(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(syntax::parse_all<syntax::Item>(input));
}
BENCHMARK(BM_StageParse)->Arg(0)->Arg(200);

void BM_StageCratePath(benchmark::State& state) {
    Package package(12);
    pm::testing::TestConnection connection;
    pm::ConnectionScope scope(connection);
    for (auto _ : state) benchmark::DoNotOptimize(asset_macros::jorv_asset_path());
}
BENCHMARK(BM_StageCratePath);

void BM_StageGenerate(benchmark::State& state) {
    Package package(12);
    pm::testing::TestConnection connection;
    pm::ConnectionScope scope(connection);
    const TokenStream input = lex(state.range(0) == 0 ? kSmall : named_struct(state.range(0)));
    const syntax::Item item = syntax::parse_all<syntax::Item>(input).value();
    const syntax::Path path = asset_macros::jorv_asset_path();
    for (auto _ : state) {
        benchmark::DoNotOptimize(asset_macros::derive_dependency_visitor_internal(item, path));
    }
}
BENCHMARK(BM_StageGenerate)->Arg(0)->Arg(200);

// Growth with the item's size: a whole expansion of a struct of 1 to 1000 fields.
void BM_FieldsGrowth(benchmark::State& state) {
    Package package(12);
    pm::testing::TestConnection connection;
    pm::ConnectionScope scope(connection);
    const TokenStream input = lex(named_struct(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(asset_macros::derive_asset(input));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FieldsGrowth)->RangeMultiplier(10)->Range(1, 1000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
