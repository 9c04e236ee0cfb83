# The benchmarks are an option of the build, independent of the tests.
option(MORVANE_BUILD_BENCHMARKS "Build the processBlock and editor benchmarks (Google Benchmark)" OFF)

if(NOT MORVANE_BUILD_BENCHMARKS)
    return()
endif()

find_package(benchmark REQUIRED)

morvane_add_shared_code_program(morvane_benchmark bench/ProcessBenchmark.cpp bench/EditorBenchmark.cpp)
target_link_libraries(morvane_benchmark PRIVATE benchmark::benchmark)
