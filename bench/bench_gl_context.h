// A GL context for benchmarks: a hidden 800 x 600 SDL window with a compatibility context,
// made once and kept current for the whole run.
#pragma once

bool make_bench_gl_context();
