// The set-up pages: Bike Setup with Suspension and Gearing and Advanced Stability Setup, Customize
// Controls, Graphics/Sound Setup and Advanced Graphics Setup. Every item is a setting record, so a
// change is stored the moment its widget takes the key; changes to the handling reach the bike being
// ridden at once when the player rides it.
#include <GL/gl.h>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_model.h"
#include "common/globals.h"
#include "common/settings.h"
#include "race/bike_setup.h"
#include "game/binding.h"
#include "game/cfg.h"
#include "game/game_main.h"
#include "game/menu.h"
#include "game/track_list.h"
#include "game/ui_fit.h"
#include "race/net_client.h"
#include "services/font.h"
#include "services/glx.h"

// The border implied here is (1.375 - 1) / 3 = 0.125. The step is a fixed number, so a theme with
// another ui_theme.border would keep this spacing until the constant is changed as well.
static const float row_step = 1.375f;     // one item row: 1 + 3 borders
// Also the span of the two-column rows on the Bike Setup page: the second column starts 21.6633 to
// the right of the first and is 20.3333 wide, which ends at 41.9966.
static const float full_width = 41.9967f; // full-width setting rows

// A slot in menu_keys holding 0 counts as unassigned. Without the first test a key value of 0
// would match every unassigned slot.
static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

// Draws at the current position and does not move the pen, so each page advances by itself before
// its first item.
static void draw_title(const char* title)
{
    ui_box_label_draw(title, ui_theme.label_text, ui_theme.label_box, ui_theme.standard_width, 0);
}

// The bike the changes go to: the viewed rider's, only while the local player rides it.
static bike* local_bike()
{
    // The range test has to come first, because viewed_rider indexes both rider_kinds and
    // bike_slots. A null result means there is no bike to change, and callers then leave the new
    // value in the setting record only.
    if (viewed_rider < 0 || viewed_rider >= RIDER_SLOTS || rider_kinds[viewed_rider] != RIDER_LOCAL) return nullptr;
    return bike_slots[viewed_rider];
}

// Hands over the set-up as a whole rather than the one value that changed, so any slider row can
// call it without knowing which field it edits. With no locally ridden bike it does nothing.
static void apply_setup()
{
    if (bike* b = local_bike()) cfg_apply_bike_setup(b);
}

// ---- Bike Setup (page 7) ----

static menu_button bs_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button bs_suspension = {"Suspension and Gearing", UI_RECT_NONE};
static menu_button bs_stability = {"Advanced Stability Setup", UI_RECT_NONE};

// The position in this list is the item's menu_selection value: 0 is the back button, 10 the
// stability slider, 23 the lean indicator. The order must stay the same as the cases in
// menu_bike_setup_key and the numbers compared in menu_bike_setup_draw. The entries point into the
// records themselves, so a rectangle updated by drawing is seen here without copying. The null
// marks the end.
static const ui_rect* const bike_setup_hits[] = {
    &bs_back.rect,
    &bs_suspension.rect,
    &bs_stability.rect,
    &bike_option.rect,
    &rider_name_option.rect,
    &rider_number_option.rect,
    &skin_options.rider_texture.rect,
    &skin_options.head_texture.rect,
    &skin_options.bike_texture.rect,
    &skin_options.wheel_texture.rect,
    &stability_option.rect,
    &auto_clutch_rpms_option.rect,
    &brake_torque_option.rect,
    &rear_brake_torque_option.rect,
    &max_dab_speed_option.rect,
    &arcade_option.rect,
    &front_brake_option.rect,
    &rear_brake_option.rect,
    &stop_wheelies_option.rect,
    &auto_shift_option.rect,
    &auto_dab_option.rect,
    &sticky_dab_option.rect,
    &reverse_steering_option.rect,
    &lean_indicator_option.rect,
    nullptr,
};

// The flag goes up for any key that reaches a skin row, whether or not the choice moved, because
// nothing here compares the old and new index.
static void skin_item_key(choice_option* choice, const char* title, int32_t key)
{
    menu_choice_or_chooser(choice, title, key);
    net_client.client_info_changed = 1;
}

// Navigation runs first and the switch then reads menu_selection, so the key is offered to
// whichever item is selected after the move. Settings are written by the widget's key function,
// and the bike, if there is one, is updated from the record afterwards.
void menu_bike_setup_key(int32_t key)
{
    // 24 is the number of selectable items, 0 to 23. It has to grow together with bike_setup_hits
    // when an item is added.
    menu_navigate(key, 24);
    // May be null, so the cases that call a bike setter directly test it first; apply_setup makes
    // its own test.
    bike* b = local_bike();
    switch (menu_selection) {
    case 0:
        if (ui_button_activated(&bs_back, key)) menu_open(PAGE_MAIN);
        break;
    case 1:
        if (ui_button_activated(&bs_suspension, key)) menu_open(PAGE_SUSPENSION);
        break;
    case 2:
        if (ui_button_activated(&bs_stability, key)) menu_open(PAGE_STABILITY);
        break;
    case 3: {
        // Kept so that the skin list is rebuilt only when the key really moved the choice; other
        // keys reaching this row leave the current skin choices alone.
        const int32_t before = bike_option.index;
        ui_choice_key(&bike_option, key);
        if (bike_option.index != before) {
            // The new bike's own skins; the bike being ridden keeps its model until the next race.
            if (bike_option.index >= 0 && bike_option.index < BIKE_MODELS)
                skin_choice_rebuild(SKIN_BIKE, bike_skin_prefixes[bike_option.index]);
            net_client.client_info_changed = 1;
        }
        break;
    }
    case 4:
        ui_text_key(&rider_name_option, key);
        net_client.client_info_changed = 1;
        break;
    case 5:
        ui_text_key(&rider_number_option, key);
        net_client.client_info_changed = 1;
        break;
    case 6:
        skin_item_key(&skin_options.rider_texture, "Choose Riding Gear", key);
        break;
    case 7:
        skin_item_key(&skin_options.head_texture, "Choose Helmet", key);
        break;
    case 8:
        skin_item_key(&skin_options.bike_texture, "Choose Bike Graphics", key);
        break;
    case 9:
        skin_item_key(&skin_options.wheel_texture, "Choose Wheel Graphics", key);
        break;
    case 10: {
        // A shortcut to the advanced page. The break keeps the star from also reaching the slider
        // and from applying the set-up again.
        if (key == '*') {
            menu_open(PAGE_STABILITY);
            break;
        }
        // The preset is the whole-number part of the slider. Moving from 2.2 to 2.8 gives 2 both
        // times and applies no preset, while moving from 2.8 to 3.0 applies preset 3.
        const int32_t before = (int32_t)stability_option.value;
        ui_slider_key(&stability_option, key);
        const int32_t after = (int32_t)stability_option.value;
        // The preset goes in before apply_setup, so the set-up is passed to the bike after the
        // preset has had its effect. The set-up is applied even when the preset stays the same.
        if (after != before) cfg_apply_stability_preset(after);
        apply_setup();
        break;
    }
    case 11:
        ui_slider_key(&auto_clutch_rpms_option, key);
        apply_setup();
        break;
    case 12:
        ui_slider_key(&brake_torque_option, key);
        apply_setup();
        break;
    case 13:
        ui_slider_key(&rear_brake_torque_option, key);
        apply_setup();
        break;
    case 14:
        ui_slider_key(&max_dab_speed_option, key);
        apply_setup();
        break;
    case 15:
        ui_choice_key(&arcade_option, key);
        // A server that forbids arcade mode overrides the value given to the bike, but the
        // player's own choice stays in the record for later use.
        if (b) bike_set_arcade(b, net_client.server_no_arcade ? 0 : arcade_option.index);
        break;
    case 16:
        ui_choice_key(&front_brake_option, key);
        if (b) bike_set_front_antilock(b, front_brake_option.index);
        break;
    case 17:
        ui_choice_key(&rear_brake_option, key);
        if (b) bike_set_rear_antilock(b, rear_brake_option.index);
        break;
    case 18: {
        ui_choice_key(&stop_wheelies_option, key);
        // The choice is an index into stop_wheelies_levels, not the level itself. An index outside
        // 0 to 2 gives the bike 0 instead of reading past the three entries used here.
        const int32_t i = stop_wheelies_option.index;
        if (b) bike_set_stop_wheelies(b, i >= 0 && i < 3 ? stop_wheelies_levels[i] : 0);
        break;
    }
    case 19:
        ui_choice_key(&auto_shift_option, key);
        if (b) bike_set_auto_shift(b, auto_shift_option.index);
        break;
    case 20:
        ui_choice_key(&auto_dab_option, key);
        if (b) bike_set_dab_when_stopped(b, auto_dab_option.index);
        break;
    case 21: // read by the control routing
        ui_choice_key(&sticky_dab_option, key);
        break;
    case 22: // read by the control routing
        ui_choice_key(&reverse_steering_option, key);
        break;
    default: // read by the HUD
        ui_choice_key(&lean_indicator_option, key);
        break;
    }
}

// Items are placed by moving the pen relative to the previous one, so changing one advance shifts
// everything drawn after it. The number compared with s at each item must be its case number in
// menu_bike_setup_key, or the highlight would show on a different item from the one taking keys.
void menu_bike_setup_draw()
{
    ui_vec2 pen, scale;
    const float w = ui_theme.standard_width;
    const int32_t s = menu_selection;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Bike Setup");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&bs_back, s == 0, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&bs_suspension, s == 1, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&bs_stability, s == 2, &pen, &scale, w, 0);

    // Starts the second column beside the buttons. Its right edge is 21.9933 + 20.3333 = 42.3266,
    // in line with the full rows below, which start at 0.33 and end at 42.3267.
    ui_advance(&pen, &scale, 21.9933f, 0.875f);
    ui_choice_draw(&bike_option, s == 3, &pen, &scale, 20.3333f, 0, 0.33f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_text_entry_draw(&rider_name_option, s == 4, &pen, &scale, 20.3333f, 0, 0.33f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_text_entry_draw(&rider_number_option, s == 5, &pen, &scale, 20.3333f, 0, 0.33f);

    // Goes back to the left by less than the 21.9933 moved before, leaving the pen at 0.33 for the
    // full-width rows and the left column further down.
    ui_advance(&pen, &scale, -21.6633f, -1.875f);
    choice_option* skins[4] = {&skin_options.rider_texture, &skin_options.head_texture, &skin_options.bike_texture,
                               &skin_options.wheel_texture};
    for (int32_t k = 0; k < 4; k++) {
        // Only the gaps inside the group are made here. The gap above the first row was already
        // made by the advance before the loop, and the same pattern serves the groups below.
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        ui_choice_draw(skins[k], s == 6 + k, &pen, &scale, full_width, 0, 0.33f);
    }

    ui_advance(&pen, &scale, 0, -1.875f);
    number_option* sliders[5] = {&stability_option, &auto_clutch_rpms_option, &brake_torque_option,
                                 &rear_brake_torque_option, &max_dab_speed_option};
    for (int32_t k = 0; k < 5; k++) {
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        ui_slider_draw(sliders[k], s == 10 + k, &pen, &scale, full_width, 0, 0.5f);
    }

    ui_advance(&pen, &scale, 0, -1.875f);
    choice_option* left[5] = {&arcade_option, &front_brake_option, &rear_brake_option, &stop_wheelies_option,
                              &auto_shift_option};
    for (int32_t k = 0; k < 5; k++) {
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        ui_choice_draw(left[k], s == 15 + k, &pen, &scale, 20.3333f, 0, 0.67f);
    }
    // Climbs back over the left column: four steps of 1.375 are 5.5, so the first row on the right
    // is level with the first of the five on the left.
    ui_advance(&pen, &scale, 21.6633f, 5.5f);
    choice_option* right[4] = {&auto_dab_option, &sticky_dab_option, &reverse_steering_option, &lean_indicator_option};
    for (int32_t k = 0; k < 4; k++) {
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        ui_choice_draw(right[k], s == 20 + k, &pen, &scale, 20.3333f, 0, 0.67f);
    }
    ui_end();
}

// ---- Suspension and Gearing (page 8) ----

static menu_button back_to_bike_setup = {"Back to Bike Setup Menu", UI_RECT_NONE};

// The slider for menu item n is entry n - 1, since item 0 is the back button. The drawing code
// also picks its group gaps by index, for example 5 for the first shock slider, so inserting an
// entry means adjusting those numbers too.
static number_option* const suspension_sliders[16] = {
    &fork_compression_adjustment_option,
    &fork_rebound_adjustment_option,
    &fork_spring_rate_adjustment_option,
    &fork_preload_adjustment_option,
    &fork_oil_level_adjustment_option,
    &shock_compression_adjustment_option,
    &shock_rebound_adjustment_option,
    &shock_spring_rate_adjustment_option,
    &shock_preload_adjustment_option,
    &front_sprocket_adjustment_option,
    &rear_sprocket_adjustment_option,
    &rider_yspring_option,
    &rider_ydamping_option,
    &rider_zspring_option,
    &rider_zdamping_option,
    &rider_mass_distribution_option,
};

// The back button followed by the sliders in the order of suspension_sliders. If the two lists
// differed, the rectangle listed for an item would belong to another slider than the one taking
// its keys.
static const ui_rect* const suspension_hits[] = {
    &back_to_bike_setup.rect,
    &fork_compression_adjustment_option.rect,
    &fork_rebound_adjustment_option.rect,
    &fork_spring_rate_adjustment_option.rect,
    &fork_preload_adjustment_option.rect,
    &fork_oil_level_adjustment_option.rect,
    &shock_compression_adjustment_option.rect,
    &shock_rebound_adjustment_option.rect,
    &shock_spring_rate_adjustment_option.rect,
    &shock_preload_adjustment_option.rect,
    &front_sprocket_adjustment_option.rect,
    &rear_sprocket_adjustment_option.rect,
    &rider_yspring_option.rect,
    &rider_ydamping_option.rect,
    &rider_zspring_option.rect,
    &rider_zdamping_option.rect,
    &rider_mass_distribution_option.rect,
    nullptr,
};

void menu_suspension_key(int32_t key)
{
    // 17 items: the back button and the 16 sliders. The index below relies on the selection
    // staying within 0 to 16.
    menu_navigate(key, 17);
    if (menu_selection == 0) {
        if (ui_button_activated(&back_to_bike_setup, key)) menu_open(PAGE_BIKE_SETUP);
        return;
    }
    ui_slider_key(suspension_sliders[menu_selection - 1], key);
    apply_setup();
}

// Turns a slider position into the real quantity it gives on this model. Sliders are recognised by
// address, so it must be given the option records themselves, not copies. Returns 1 when text was
// written. A null argument, or a slider with no such quantity, such as damping or the rider
// springs, gives 0 and an empty string. The buffer must hold at least one byte, as it is cleared
// first.
int32_t menu_suspension_value_text(const number_option* slider, const bike_model* model, char* out, size_t size)
{
    out[0] = 0;
    if (!model || !slider) return 0;
    // The spring, preload and oil sliders are in hundredths, so 25 becomes 0.25. The sprocket
    // sliders skip this factor and are added straight to the tooth count: 13 teeth with a slider
    // at 1 shows 14.00 teeth.
    const float f = 0.01f * (float)slider->value;
    if (slider == &fork_spring_rate_adjustment_option)
        snprintf(out, size, "%.3f kg/mm", bike_model_fork_spring_shown(model, f));
    else if (slider == &fork_preload_adjustment_option)
        snprintf(out, size, "%.2f mm", bike_model_fork_preload_shown(model, f));
    else if (slider == &fork_oil_level_adjustment_option)
        snprintf(out, size, "%.2f mm", bike_model_fork_oil_shown(model, f));
    else if (slider == &shock_spring_rate_adjustment_option)
        snprintf(out, size, "%.2f kg/mm", bike_model_shock_spring_shown(model, f));
    else if (slider == &shock_preload_adjustment_option)
        snprintf(out, size, "%.2f mm", bike_model_shock_preload_shown(model, f));
    else if (slider == &front_sprocket_adjustment_option)
        snprintf(out, size, "%.2f teeth", bike_model_front_teeth(model) + slider->value);
    else if (slider == &rear_sprocket_adjustment_option)
        snprintf(out, size, "%.2f teeth", bike_model_rear_teeth(model) + slider->value);
    else
        return 0;
    return 1;
}

void menu_suspension_draw()
{
    ui_vec2 pen, scale;
    const bike_model* model = nullptr;
    // The model is looked up by the name chosen in the menu, not taken from the bike being ridden,
    // so the figures follow the selected bike at once. If the choice list is empty or the index is
    // out of range the model stays null and the rows show no figures.
    if (bike_option.texts && bike_option.index >= 0 && bike_option.index < bike_option.count)
        model = bike_model_find(bike_option.texts[bike_option.index]);
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Suspension and Gearing");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&back_to_bike_setup, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -2.875f);
    for (int32_t k = 0; k < 16; k++) {
        number_option* slider = suspension_sliders[k];
        if (k) {
            // Half a row more before each group: shock, gearing, rider springs, rider damping, mass.
            const bool group = k == 5 || k == 9 || k == 11 || k == 13 || k == 15;
            ui_advance(&pen, &scale, 0, group ? -1.875f : -row_step);
        }
        ui_slider_draw(slider, menu_selection == k + 1, &pen, &scale, full_width, 0, 0.5f);
        char text[64];
        // Drawn after the slider so that it lies on top of it. The span from 20.9983, half of
        // full_width, to full_width matches the 0.5 split given to the slider, so the figure sits
        // in the right half of the row.
        if (menu_suspension_value_text(slider, model, text, sizeof text))
            font_draw_centered_rgba(0.5f, 0.5f, 0.5f, 0.8f, 20.9983f, full_width, text);
    }
    ui_end();
}

// ---- Advanced Stability Setup (page 9) ----

static menu_button stability_back = {"Back to Bike Setup Menu", UI_RECT_NONE};

// Ties a slider to the one bike setter it drives, which lets a single piece of code handle the
// keys for all the sliders on this page.
struct stability_item {
    number_option* slider;
    void (*setter)(bike*, float);
    double factor; // slider units to the setter's
};
// Entry n - 1 belongs to menu item n, and stability_hits must follow the same order. The one
// factor other than 1 is for the roll limit angle: a slider at 45 degrees reaches the setter as
// about 0.785 radians.
static const stability_item stability_items[12] = {
    {&leveling_option, bike_set_leveling, 1},
    {&roll_damping_option, bike_set_roll_damping, 1},
    {&roll_limit_angle_option, bike_set_roll_limit_angle, 0.017453292519943295}, // degrees to radians
    {&roll_limit_factor_option, bike_set_roll_limit_factor, 1},
    {&steering_damping_option, bike_set_steering_damping, 1},
    {&steering_strength_option, bike_set_steering_strength, 1},
    {&max_steering_force_option, bike_set_max_steering_force, 1},
    {&direct_steering_option, bike_set_direct_steering, 1},
    {&slow_damping_speed_option, bike_set_slow_damping_speed, 1},
    {&slow_damping_factor_option, bike_set_slow_damping_factor, 1},
    {&land_damping_falloff_option, bike_set_landing_damping_falloff, 1},
    {&land_damping_factor_option, bike_set_landing_damping_factor, 1},
};

// Written out by hand beside stability_items, with the back button in front, so a new slider has
// to be added at the same place in both and the counts 13 and 12 below raised.
static const ui_rect* const stability_hits[] = {
    &stability_back.rect,
    &leveling_option.rect,
    &roll_damping_option.rect,
    &roll_limit_angle_option.rect,
    &roll_limit_factor_option.rect,
    &steering_damping_option.rect,
    &steering_strength_option.rect,
    &max_steering_force_option.rect,
    &direct_steering_option.rect,
    &slow_damping_speed_option.rect,
    &slow_damping_factor_option.rect,
    &land_damping_falloff_option.rect,
    &land_damping_factor_option.rect,
    nullptr,
};

// Unlike the suspension page, this one passes only the selected value to the bike, through its own
// setter. The setter is called for any key reaching the row, so it may receive the value the bike
// already has.
void menu_stability_key(int32_t key)
{
    menu_navigate(key, 13);
    if (menu_selection == 0) {
        if (ui_button_activated(&stability_back, key)) menu_open(PAGE_BIKE_SETUP);
        return;
    }
    const stability_item& item = stability_items[menu_selection - 1];
    ui_slider_key(item.slider, key);
    // The product is formed in double and narrowed to float only for the call; the record keeps
    // the slider's own units.
    if (bike* b = local_bike()) item.setter(b, (float)(item.slider->value * item.factor));
}

void menu_stability_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Advanced Stability Setup");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&stability_back, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -2.875f);
    for (int32_t k = 0; k < 12; k++) {
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        ui_slider_draw(stability_items[k].slider, menu_selection == k + 1, &pen, &scale, full_width, 0, 0.5f);
    }
    ui_end();
}

// ---- Customize Controls (page 10) ----

static menu_button controls_back = {"Back to Main Menu", UI_RECT_NONE};

// A shorthand for the table below only; it is undefined straight after so that the one-letter name
// cannot alter later code.
#define B(k) &control_bindings[k].rect
// Twenty bindings are listed, 0 to 19, after the back button. The page draws BINDING_COUNT rows,
// so a change to that count needs a matching change here and in the 21 given to menu_navigate.
static const ui_rect* const controls_hits[] = {
    &controls_back.rect,
    B(0),
    B(1),
    B(2),
    B(3),
    B(4),
    B(5),
    B(6),
    B(7),
    B(8),
    B(9),
    B(10),
    B(11),
    B(12),
    B(13),
    B(14),
    B(15),
    B(16),
    B(17),
    B(18),
    B(19),
    nullptr,
};
#undef B

// The order of the tests decides what is shown: a binding waiting for input shows the prompt
// whatever it held before, then a key name wins over an axis name, and a binding with neither
// reads None. An axis named X whose value_at_1 is below zero reads "X (Negative)". The limits on
// the names leave room for the direction within the 1100 bytes the row drawing provides.
void menu_binding_text(const control_binding* binding, char* out, size_t size)
{
    if (binding == capture_binding)
        snprintf(out, size, "<<PRESS A KEY>>");
    else if (binding->key_name)
        snprintf(out, size, "%.1023s", binding->key_name);
    else if (binding->axis_name)
        snprintf(out, size, "%.1000s %s", binding->axis_name, binding->value_at_1 < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(out, size, "None");
}

void menu_binding_row_draw(control_binding* binding, int selected, const ui_vec2* pen, const ui_vec2* scale,
                           float width, float align, float split)
{
    const float b = ui_theme.border;
    // Stored for the whole row, label included, so the mouse test in menu_controls_key uses the
    // place where the row was last drawn.
    binding->rect = ui_rect_at(pen, scale, width);
    ui_box_label_draw(binding->label, ui_theme.label_text, ui_theme.label_box, width * split - b, align);
    char text[1100], shown[1100];
    menu_binding_text(binding, text, sizeof text);
    // A long axis or key name from the platform stays inside its box.
    const float value_width = (1 - split) * width - b;
    ui_fit_text(text, value_width, shown, sizeof shown);
    // Keeps the shift to the value box local to this row; without the matching pop the next row
    // would start from the shifted position.
    glPushMatrix();
    glTranslatef(width * split + b, 0, 0);
    ui_box_label_draw(shown, selected ? ui_theme.selected_text : ui_theme.plain_text,
                      selected ? ui_theme.selected_box : ui_theme.plain_box, value_width, align);
    glPopMatrix();
}

void menu_controls_key(int32_t key)
{
    // The back button and 20 bindings. Item 0 returns before the index below is formed, which
    // keeps that index from becoming -1.
    menu_navigate(key, 21);
    if (menu_selection == 0) {
        if (ui_button_activated(&controls_back, key)) menu_open(PAGE_MAIN);
        return;
    }
    // Either enter key starts a capture on the selected row wherever the mouse is.
    // MENU_KEY_CURSOR_LEFT also needs the mouse inside this row's rectangle, so using it elsewhere
    // on the page does not start one.
    control_binding* binding = &control_bindings[menu_selection - 1];
    // Space is a key a player may want to bind, so it never starts a capture here.
    if (is_key(key, MENU_KEY_ENTER) || is_key(key, MENU_KEY_KEYPAD_ENTER) ||
        (is_key(key, MENU_KEY_CURSOR_LEFT) && ui_mouse_in_rect(&binding->rect)))
        joy_capture_start(binding);
}

void menu_controls_draw()
{
    ui_vec2 pen, scale;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Customize Controls");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&controls_back, menu_selection == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -1.875f);
    for (int32_t k = 0; k < BINDING_COUNT; k++) {
        if (k) ui_advance(&pen, &scale, 0, -row_step);
        // The item number is k + 1 because the back button takes 0. The label gets a quarter of
        // the row and the rest goes to the binding's text, which can be long.
        menu_binding_row_draw(&control_bindings[k], menu_selection == k + 1, &pen, &scale, full_width, 0, 0.25f);
    }
    ui_end();
}

// ---- Graphics/Sound Setup (page 11) ----

static menu_button gr_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button gr_advanced = {"Advanced Graphics Setup", UI_RECT_NONE};
// The order is that of the value columns in graphics_presets: the button's index is passed on as
// the preset number, and preset_labels uses the same index.
static menu_button gr_presets[GRAPHICS_PRESETS] = {
    {"Use Compatibility Settings", UI_RECT_NONE},
    {"Use High FPS Settings", UI_RECT_NONE},
    {"Use Normal Settings", UI_RECT_NONE},
    {"Use High Detail Settings", UI_RECT_NONE},
};
static menu_button gr_switch = {"Switch To Selected Mode Now", UI_RECT_NONE};

// Items 2 to 5 are the preset buttons, so a preset added to the array would push the video mode
// and everything after it down by one, here and in the key and draw functions.
static const ui_rect* const graphics_hits[] = {
    &gr_back.rect,
    &gr_advanced.rect,
    &gr_presets[0].rect,
    &gr_presets[1].rect,
    &gr_presets[2].rect,
    &gr_presets[3].rect,
    &video_mode_option.rect,
    &gr_switch.rect,
    &camera_options.hide_rider.rect,
    &rigid_camera_option.rect,
    &fov_option.rect,
    &camera_options.first_person_height.rect,
    &camera_options.first_person_angle.rect,
    &volume_option.rect,
    nullptr,
};

// Finds which preset the current settings equal by testing each column against all the rows, and
// returns -1 if none fits. Nothing remembers which button was pressed, so altering a setting by
// hand changes the answer at once, and setting it back restores it.
int32_t menu_graphics_preset_current()
{
    int32_t match = -1;
    for (int32_t c = 0; c < GRAPHICS_PRESETS; c++) {
        bool all = true;
        for (const graphics_preset_row& row : graphics_presets) {
            // An exact comparison: a slider even slightly off the preset's value rules that column
            // out. A row without a slider or without a choice skips the test for the one it lacks.
            if (row.slider && row.slider->value != (double)row.values[c]) all = false;
            if (row.choice && row.choice->index != (int32_t)row.values[c]) all = false;
        }
        if (all) match = c; // a later column wins
    }
    return match;
}

// Entry 1 is the windowed mode: it takes window_size and passes no fullscreen flag. It is tested
// first, so entry 1 of video_mode_sizes is not read. Other entries ask for fullscreen at their
// listed size, and a missing list or an index outside it leaves the size at 0 by 0.
void menu_switch_video_mode()
{
    const int32_t i = video_mode_option.index;
    pixel_size size = {0, 0};
    if (i == 1)
        size = window_size;
    else if (video_mode_sizes && i >= 0 && i < video_mode_option.count)
        size = video_mode_sizes[i];
    vexa_window_set_mode(window, size.width, size.height, i == 1 ? 0 : VEXA_FULLSCREEN);
    // Records the entry last switched to, which can differ from video_mode_option.index while the
    // player is still choosing.
    current_video_mode = i;
}

void menu_graphics_key(int32_t key)
{
    menu_navigate(key, 14);
    const int32_t s = menu_selection;
    switch (s) {
    case 0:
        if (ui_button_activated(&gr_back, key)) menu_open(PAGE_MAIN);
        break;
    case 1:
        if (ui_button_activated(&gr_advanced, key)) menu_open(PAGE_ADVANCED_GRAPHICS);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        // Selections 2 to 5 become presets 0 to 3. The same offset is used for the highlight when
        // the buttons are drawn.
        if (ui_button_activated(&gr_presets[s - 2], key)) cfg_apply_graphics_preset(s - 2);
        break;
    case 6:
        // This only changes the stored choice. The window itself is left alone until the switch
        // button, the next item, is activated.
        ui_choice_key(&video_mode_option, key);
        break;
    case 7:
        if (ui_button_activated(&gr_switch, key)) menu_switch_video_mode();
        break;
    case 8:
        ui_choice_key(&camera_options.hide_rider, key);
        break;
    case 9:
        ui_choice_key(&rigid_camera_option, key);
        break;
    case 10:
        ui_slider_key(&fov_option, key);
        break;
    case 11:
        ui_slider_key(&camera_options.first_person_height, key);
        break;
    case 12:
        ui_slider_key(&camera_options.first_person_angle, key);
        break;
    default:
        ui_slider_key(&volume_option, key);
        break;
    }
}

static const char* const preset_labels[GRAPHICS_PRESETS] = {
    "Current Settings: Compatibility",
    "Current Settings: High FPS",
    "Current Settings: Normal",
    "Current Settings: High Detail",
};

// Worked out afresh at each call, so the heading needs no update when a setting changes. The -1
// for no match is caught here and never used as an index.
const char* menu_graphics_preset_label()
{
    const int32_t c = menu_graphics_preset_current();
    return c >= 0 ? preset_labels[c] : "Current Settings: Custom";
}

void menu_graphics_draw()
{
    ui_vec2 pen, scale;
    const int32_t s = menu_selection;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Graphics/Sound Setup");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&gr_back, s == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&gr_advanced, s == 1, &pen, &scale, ui_theme.standard_width, 0);

    // Centres the narrower preset block under the full-width rows: (41.9967 - 20.6633) / 2 =
    // 10.6667. The same distance is taken off again after the block.
    ui_advance(&pen, &scale, 10.6667f, -2.875f);
    ui_box_label_draw(menu_graphics_preset_label(), ui_theme.label_text, ui_theme.label_box, 20.6633f, 0);
    for (int32_t k = 0; k < GRAPHICS_PRESETS; k++) {
        // This advance is made for the first button too, because the label already fills the row
        // above it. The slider loop further down does the same, following the rigid camera row.
        ui_advance(&pen, &scale, 0, -row_step);
        ui_button_draw(&gr_presets[k], s == 2 + k, &pen, &scale, 20.6633f, 0);
    }

    ui_advance(&pen, &scale, -10.6667f, -2.875f);
    ui_choice_draw(&video_mode_option, s == 6, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_button_draw(&gr_switch, s == 7, &pen, &scale, full_width, 0);

    ui_advance(&pen, &scale, 0, -1.875f);
    ui_choice_draw(&camera_options.hide_rider, s == 8, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&rigid_camera_option, s == 9, &pen, &scale, full_width, 0, 0.5f);
    number_option* sliders[4] = {&fov_option, &camera_options.first_person_height, &camera_options.first_person_angle,
                                 &volume_option};
    for (int32_t k = 0; k < 4; k++) {
        ui_advance(&pen, &scale, 0, -row_step);
        ui_slider_draw(sliders[k], s == 10 + k, &pen, &scale, full_width, 0, 0.5f);
    }

    // Moves to about the middle of the rows, so that the notes can be centred by giving equal
    // distances to the left and right.
    ui_advance(&pen, &scale, 21.003334f, -1.5f);
    font_draw_centered_shadowed(1, 0, 0, 1, -12.5f, 12.5f, "Some settings will not take effect until next restart");
    // From here the matrix is moved directly instead of through the pen, as these lines are plain
    // text with no rectangle to record.
    glTranslatef(0, -1, 0);
    // Later distances are in the smaller scale, so a step of -1 moves only 0.75 of a menu unit.
    glScalef(0.75f, 0.75f, 0.75f);
    font_draw_centered_shadowed(1, 1, 1, 1, -12.5f, 12.5f, "Driver info:");
    // The driver's own texts may be long: each is kept to the width of the note above it.
    for (const char* line : {gl_caps.vendor, gl_caps.renderer, gl_caps.version}) {
        char shown[256];
        // 25 / 0.75 is 33.33 in the reduced scale, equal to the 25 units spanned by the restart
        // note. A null driver string is replaced by an empty one before it is measured.
        ui_fit_text(line ? line : "", 25 / 0.75f, shown, sizeof shown);
        glTranslatef(0, -1, 0);
        font_draw_centered_shadowed(1, 1, 1, 1, -12.5f / 0.75f, 12.5f / 0.75f, shown);
    }
    ui_end();
}

// ---- Advanced Graphics Setup (page 12) ----

static menu_button ag_back = {"Back to Graphics/Sound Menu", UI_RECT_NONE};

// Eleven items with the back button at 0. The order must match the cases in
// menu_advanced_graphics_key, where the last item is handled by the default branch.
static const ui_rect* const advanced_graphics_hits[] = {
    &ag_back.rect,
    &ground_detail_option.rect,
    &ground_texture_detail_option.rect,
    &ground_texture_dim_option.rect,
    &ground_mipmaps_option.rect,
    &render_texture_option.rect,
    &use_shader_option.rect,
    &model_detail_option.rect,
    &model_texture_detail_option.rect,
    &roost_density_option.rect,
    &lens_flare_option.rect,
    nullptr,
};

// Most rows here only store their value; the roost density row also updates a variable outside its
// record.
void menu_advanced_graphics_key(int32_t key)
{
    menu_navigate(key, 11);
    switch (menu_selection) {
    case 0:
        if (ui_button_activated(&ag_back, key)) menu_open(PAGE_GRAPHICS);
        break;
    case 1:
        ui_slider_key(&ground_detail_option, key);
        break;
    case 2:
        ui_slider_key(&ground_texture_detail_option, key);
        break;
    case 3:
        ui_choice_key(&ground_texture_dim_option, key);
        break;
    case 4:
        ui_choice_key(&ground_mipmaps_option, key);
        break;
    case 5:
        ui_choice_key(&render_texture_option, key);
        break;
    case 6:
        ui_choice_key(&use_shader_option, key);
        break;
    case 7:
        ui_slider_key(&model_detail_option, key);
        break;
    case 8:
        ui_slider_key(&model_texture_detail_option, key);
        break;
    case 9:
        ui_slider_key(&roost_density_option, key);
        // Keeps the whole-number copy in step with the slider. The fraction is dropped, so 2.7
        // gives 2.
        roost_frequency = (int32_t)roost_density_option.value;
        break;
    default:
        ui_choice_key(&lens_flare_option, key);
        break;
    }
}

// Only choice 2 depends on fbo_available; any other choice is reported as available.
int menu_render_method_available() { return !(render_texture_option.index == 2 && !fbo_available); }

// Fills the space to the right of a row 31.67 wide. It starts at 32.045 and is 9.951668 wide, so
// it ends at 41.9967, level with the full-width rows. The matrix is restored because the next row
// is placed from the unshifted position.
static void status_box(int available)
{
    const float status_width = 10.996668f - 0.375f - 0.67f;
    glPushMatrix();
    glTranslatef(31.67f + 0.375f, 0, 0);
    if (available)
        ui_box_label_draw("Available", ui_theme.half_box_text, ui_theme.green_half_box, status_width, 0.5f);
    else
        ui_box_label_draw("Not Available", ui_theme.half_box_text_dark, ui_theme.red_half_box, status_width, 0.5f);
    glPopMatrix();
}

void menu_advanced_graphics_draw()
{
    ui_vec2 pen, scale;
    const int32_t s = menu_selection;
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    draw_title("Advanced Graphics Setup");
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&ag_back, s == 0, &pen, &scale, ui_theme.standard_width, 0);
    ui_advance(&pen, &scale, 0, -2.875f);
    ui_slider_draw(&ground_detail_option, s == 1, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&ground_texture_detail_option, s == 2, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&ground_texture_dim_option, s == 3, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&ground_mipmaps_option, s == 4, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    // The row is shortened to make room for the status box. The split keeps its columns in line
    // with the other rows: 31.67 * 0.663035 is 20.998, half of full_width.
    ui_choice_draw(&render_texture_option, s == 5, &pen, &scale, 31.67f, 0, 0.663035f);
    status_box(menu_render_method_available());
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&use_shader_option, s == 6, &pen, &scale, 31.67f, 0, 0.663035f);
    // Shows whether shaders can be used at all, whatever the choice beside it says, whereas the
    // render method's box depends on the selected entry.
    status_box(shaders_available);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&model_detail_option, s == 7, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&model_texture_detail_option, s == 8, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_slider_draw(&roost_density_option, s == 9, &pen, &scale, full_width, 0, 0.5f);
    ui_advance(&pen, &scale, 0, -row_step);
    ui_choice_draw(&lens_flare_option, s == 10, &pen, &scale, full_width, 0, 0.5f);
    ui_end();
}

// Gives the rectangles of a set-up page, indexed by item number and ended by a null entry. A page
// not handled here gives a null list, so the caller must test the result before walking it.
const ui_rect* const* menu_setup_hit_list(int32_t page)
{
    switch (page) {
    case PAGE_BIKE_SETUP:
        return bike_setup_hits;
    case PAGE_SUSPENSION:
        return suspension_hits;
    case PAGE_STABILITY:
        return stability_hits;
    case PAGE_CONTROLS:
        return controls_hits;
    case PAGE_GRAPHICS:
        return graphics_hits;
    case PAGE_ADVANCED_GRAPHICS:
        return advanced_graphics_hits;
    default:
        return nullptr;
    }
}
