// Cost of the contact kernels each tyre and body sphere runs per terrain triangle every tick, and of
// one sphere's whole ground walk.
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "bike/contact.h"
#include "bike/geom.h"
#include "world/ter.h"

namespace {

const float level_triangle[9] = {-10, 0, -10, -10, 0, 10, 10, 0, -10};
const float axle[3] = {1, 0, 0};

void bm_torus_over_triangle(benchmark::State& state)
{
    // The common case: the lowest ring point over the triangle.
    const float c[3] = {-2, 1.1f, -2};
    float p[3], n[3];
    for (auto _ : state) benchmark::DoNotOptimize(geom_torus_triangle(p, n, c, axle, 1.0f, 0.25f, level_triangle));
}
BENCHMARK(bm_torus_over_triangle);

void bm_torus_edge_search(benchmark::State& state)
{
    // The lowest ring point beside the triangle: the quartic per edge.
    const float c[3] = {-11.1f, 0.9f, 0}, side_axle[3] = {0, 0.3f, 1};
    float p[3], n[3];
    for (auto _ : state) benchmark::DoNotOptimize(geom_torus_triangle(p, n, c, side_axle, 1.0f, 0.25f, level_triangle));
}
BENCHMARK(bm_torus_edge_search);

void bm_sphere_over_triangle(benchmark::State& state)
{
    const float s[3] = {-2, 0.4f, -2};
    float p[3], n[3];
    for (auto _ : state) benchmark::DoNotOptimize(geom_sphere_triangle(p, n, s, 0.5f, level_triangle));
}
BENCHMARK(bm_sphere_over_triangle);

void bm_sphere_ground_walk(benchmark::State& state)
{
    // A body-part sphere of radius 0.5 on 4 ft cells of uneven ground.
    std::unique_ptr<terrain> t{new terrain{}};
    t->level = 4;
    t->side = 33;
    t->cell_size = 4.0f;
    t->field_size = 128.0f;
    std::vector<float> heights(33 * 33);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>((i * 37) % 11) * 0.3f;
    t->heights = heights.data();
    const float centre[3] = {61, 1.2f, 59};
    float p[3], n[3], depth;
    for (auto _ : state) benchmark::DoNotOptimize(contact_sphere_terrain(t.get(), centre, 0.5f, p, n, &depth));
}
BENCHMARK(bm_sphere_ground_walk);

} // namespace
