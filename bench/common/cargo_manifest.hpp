// Cargo-like manifests of a chosen length for the benchmarks: a [package] table, dependency
// tables with the usual entry forms, features, and per-target dependency tables beyond that.
#pragma once

#include <cstddef>
#include <string>

namespace jorv::bench {

/// A manifest of `lines` lines (at least 12) whose [dependencies] table lists `jorv_asset`.
inline std::string cargo_manifest(std::size_t lines) {
    std::string out =
        "[package]\n"
        "name = \"bench_package\"\n"
        "version = \"0.1.0\"\n"
        "edition = \"2021\"\n"
        "description = \"A package with many dependencies.\"\n"
        "license = \"MIT OR Apache-2.0\"\n"
        "authors = [\"A. Developer <dev@example.com>\"]\n"
        "\n"
        "[dependencies]\n"
        "jorv_asset = { path = \"../jorv_asset\", version = \"0.1.0\" }\n";
    std::size_t count = 10;
    std::size_t section = 0;
    for (std::size_t i = 0; count < lines; ++i, ++count) {
        if (i % 25 == 24) {  // a new table every 25 lines
            ++section;
            if (section == 1) {
                out += "\n[dev-dependencies]\n";
            } else if (section == 2) {
                out += "\n[features]\n";
            } else {
                out += "\n[target.'cfg(feature = \"f" + std::to_string(section) +
                       "\")'.dependencies]\n";
            }
            count += 1;
            continue;
        }
        const std::string n = std::to_string(i);
        if (section == 2) {
            out += "feature_" + n + " = [\"dep_" + n + "/std\", \"dep_" + std::to_string(i + 1) +
                   "\"]\n";
            continue;
        }
        switch (i % 5) {
            case 0:
                out += "dep_" + n + " = \"1.2." + n + "\"\n";
                break;
            case 1:
                out += "dep_" + n + " = { version = \"0." + n +
                       "\", features = [\"std\", \"derive\"], default-features = false }\n";
                break;
            case 2:
                out += "dep_" + n + " = { path = \"../dep_" + n + "\", optional = true }\n";
                break;
            case 3:
                out += "# pinned for the build of dep_" + n + "\ndep_" + n + " = \"=2.0\"\n";
                ++count;
                break;
            default:
                out += "dep_" + n + ".workspace = true\n";
                break;
        }
    }
    return out;
}

}  // namespace jorv::bench
