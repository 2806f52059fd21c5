// The TOML reader on Cargo-like manifests: throughput of a parse plus the look-ups the crate path
// needs, and the heap a parsed document holds per byte of its text (counted by the replaced
// global operator new of this binary), beside toml++ when it is installed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "../common/cargo_manifest.hpp"
#include "toml/document.hpp"

#if JORV_BENCH_TOMLPLUSPLUS
#if __has_include(<toml++/toml.hpp>)
#include <toml++/toml.hpp>
#else
#include <toml++/toml.h>
#endif
#endif

namespace {

// Live heap bytes of this process through operator new: each block carries its size in front.
std::size_t g_live_bytes = 0;
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    g_live_bytes += size;
    return static_cast<char*>(block) + kHeader;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    g_live_bytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace {

using jorv::bench::cargo_manifest;

const std::string& small_manifest() {
    static const std::string text = cargo_manifest(100);
    return text;
}

// About 5 MB of Cargo-like text.
const std::string& large_manifest() {
    static const std::string text = cargo_manifest(5'000'000 / 41);
    return text;
}

const std::string& manifest_for(benchmark::State& state) {
    return state.range(0) == 0 ? small_manifest() : large_manifest();
}

// The crate path's questions: `jorv_asset`, then `jorv`, in both dependency tables.
int jorv_look_ups(const jorv::toml::Document& doc) {
    int found = 0;
    for (const char* table : {"dependencies", "dev-dependencies"}) {
        const jorv::toml::Item* deps = doc.root().find(table);
        if (!deps || !deps->table()) continue;
        found += deps->table()->find("jorv_asset") != nullptr;
        found += deps->table()->find("jorv") != nullptr;
    }
    return found;
}

void set_counters(benchmark::State& state, std::size_t bytes, std::size_t held) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["text_bytes"] = static_cast<double>(bytes);
    state.counters["held_per_text_byte"] = static_cast<double>(held) / static_cast<double>(bytes);
}

// Arg 0: the ~100-line manifest; arg 1: the ~5 MB one. The text is copied into the document,
// as the manifest reader hands over what it read; that copy is timed.
void BM_JorvParseAndLookUp(benchmark::State& state) {
    const std::string& text = manifest_for(state);
    for (auto _ : state) {
        auto doc = jorv::toml::Document::parse(text);
        if (!doc) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(jorv_look_ups(*doc));
    }
    const std::size_t before = g_live_bytes;
    std::size_t held = 0;
    {
        auto doc = jorv::toml::Document::parse(text);
        held = g_live_bytes - before;
    }
    set_counters(state, text.size(), held);
}
BENCHMARK(BM_JorvParseAndLookUp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 4096 keys under [package.metadata]: arg 0 ordinary ones, arg 1 keys whose plain hashes agree
// in their low 13 bits, so that they would all probe from one slot of the table's index.
const std::string& many_keys(bool colliding) {
    static const std::array<std::string, 2> texts = [] {
        constexpr std::size_t kCount = 4096;
        constexpr std::size_t kMask = (std::size_t{1} << 13) - 1;
        std::string ordinary = "[package.metadata]\n";
        std::string chosen = ordinary;
        std::size_t found = 0;
        for (std::size_t i = 0; found < kCount; ++i) {
            const std::string key = "k" + std::to_string(i);
            if (i < kCount) ordinary += key + " = 1\n";
            if ((std::hash<std::string_view>{}(key)&kMask) == 0) {
                chosen += key + " = 1\n";
                ++found;
            }
        }
        return std::array<std::string, 2>{ordinary, chosen};
    }();
    return texts[colliding ? 1 : 0];
}

void BM_JorvManyKeys(benchmark::State& state) {
    const std::string& text = many_keys(state.range(0) == 1);
    for (auto _ : state) {
        auto doc = jorv::toml::Document::parse(text);
        if (!doc) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc->root().find("package"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JorvManyKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#if JORV_BENCH_TOMLPLUSPLUS
int tomlpp_look_ups(const toml::table& root) {
    int found = 0;
    for (const char* table : {"dependencies", "dev-dependencies"}) {
        const toml::table* deps = root[table].as_table();
        if (!deps) continue;
        found += deps->contains("jorv_asset");
        found += deps->contains("jorv");
    }
    return found;
}

void BM_TomlppParseAndLookUp(benchmark::State& state) {
    const std::string& text = manifest_for(state);
    for (auto _ : state) {
        try {
            const toml::table root = toml::parse(text);
            benchmark::DoNotOptimize(tomlpp_look_ups(root));
        } catch (const toml::parse_error&) {
            state.SkipWithError("parse failed");
        }
    }
    const std::size_t before = g_live_bytes;
    std::size_t held = 0;
    {
        // toml++ keeps no text; the copy a cache would keep beside it is counted too.
        std::string kept = text;
        const toml::table root = toml::parse(kept);
        held = g_live_bytes - before;
    }
    set_counters(state, text.size(), held);
}
BENCHMARK(BM_TomlppParseAndLookUp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
