// Roost particles: spawning into the pool, flight, growth, fade and landing.
#include "bike/roost.h"

#include <cmath>

#include "common/globals.h"
#include "common/race_state.h"
#include "world/billboard.h"

// The index is checked on every use, so a particle without a valid billboard still flies and moves
// dirt, only unseen.
static billboard* shown_by(const roost_particle* p)
{
    return p->billboard >= 0 && p->billboard < billboards.count ? billboard_at(p->billboard) : nullptr;
}

int roost_spawn(const float position[3], const float velocity[3], float amount, const roost_type* type)
{
    roost_particle* p = particles_free;
    if (!p) return 0;
    particles_free = p->next;
    for (int i = 0; i < 3; ++i) {
        p->position[i] = position[i];
        p->velocity[i] = velocity[i];
    }
    float a = amount > 0.0f ? (amount < 0.25f ? amount : 0.25f) : 0.0f; // NaN counts as none
    // The limit 0.25 maps to 255, so the amount fits a byte: 0.1 is stored as 102.
    int32_t byte = (int32_t)(a * 1020.0f);
    p->amount = (uint8_t)(byte < 0 ? 0 : byte > 255 ? 255 : byte);
    p->type = type;
    // The dig uses the rounded byte, not the caller's amount, so landing puts back what was taken
    // here as long as erode stays the same.
    if (current_terrain) ter_dig(current_terrain, p->position[0], p->position[2], -(float)p->amount * erode / 1020.0f);
    if (billboard* b = shown_by(p)) {
        for (int i = 0; i < 3; ++i) b->position[i] = p->position[i];
        b->size = type->size;
        b->texture = type->texture;
        for (int i = 0; i < 4; ++i) b->colour[i] = type->colour[i];
    }
    p->next = particles_live;
    particles_live = p;
    return 1;
}

void roost_update()
{
    const float h = tick_seconds;
    // link is the pointer that leads to p, either the list head or the previous node's next, so a
    // node can be unlinked without a search.
    roost_particle** link = &particles_live;
    while (roost_particle* p = *link) {
        const roost_type* type = p->type;
        // The position moves with the velocity from before this tick's drag and gravity.
        for (int i = 0; i < 3; ++i) p->position[i] += p->velocity[i] * h;
        for (int i = 0; i < 3; ++i) p->velocity[i] -= p->velocity[i] * (h * type->drag);
        p->velocity[1] -= 32.0f * h;
        billboard* b = shown_by(p);
        if (b) {
            for (int i = 0; i < 3; ++i) b->position[i] = p->position[i];
            b->size += h * type->grow;
            for (int i = 0; i < 4; ++i) {
                int32_t c = b->colour[i] + type->fade[i];
                b->colour[i] = (uint8_t)(c < 0 ? 0 : c > 255 ? 255 : c);
            }
        }
        // A particle gone to infinity or NaN would never land: it is dropped (its dirt is lost).
        bool lost = !std::isfinite(p->position[0]) || !std::isfinite(p->position[1]) || !std::isfinite(p->position[2]);
        // A particle still rising never lands, so dirt thrown from just below the surface can get
        // out. Without a terrain nothing lands.
        bool landed = !lost && p->velocity[1] < 0.0f && current_terrain &&
            ter_height_at(current_terrain, p->position[0], p->position[2]) > p->position[1];
        if (!lost && !landed) {
            link = &p->next;
            continue;
        }
        if (b) b->texture = 0;
        if (landed) ter_dig(current_terrain, p->position[0], p->position[2], (float)p->amount * erode / 1020.0f);
        *link = p->next;
        // The live list must have skipped p before this line, since next now serves the free list.
        // link stays put and already leads to the following particle.
        p->next = particles_free;
        particles_free = p;
    }
}

// The lists are rebuilt from the array, whatever state they were in. Dirt still in flight is not
// returned to the ground.
void roost_reset()
{
    particles_live = nullptr;
    for (int32_t i = 0; i < ROOST_POOL_SIZE; ++i) {
        roost_particle* p = &roost_particles[i];
        p->next = i + 1 < ROOST_POOL_SIZE ? &roost_particles[i + 1] : nullptr;
        if (billboard* b = shown_by(p)) b->texture = 0;
    }
    particles_free = &roost_particles[0];
}

int32_t roost_live_count()
{
    int32_t n = 0;
    for (const roost_particle* p = particles_live; p; p = p->next) ++n;
    return n;
}
