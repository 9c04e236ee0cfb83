# The benchmarks are an option of the build, independent of the tests.
option(MORVANE_BUILD_BENCHMARKS "Build the processBlock and editor benchmarks (Google Benchmark)" OFF)

if(NOT MORVANE_BUILD_BENCHMARKS)
    return()
endif()

find_package(benchmark REQUIRED)

add_executable(morvane_benchmark bench/ProcessBenchmark.cpp bench/EditorBenchmark.cpp)
target_include_directories(morvane_benchmark PRIVATE src tests $<TARGET_PROPERTY:morvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_benchmark PRIVATE $<TARGET_PROPERTY:morvane,COMPILE_DEFINITIONS>)
target_link_libraries(morvane_benchmark PRIVATE
    morvane
    benchmark::benchmark
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
