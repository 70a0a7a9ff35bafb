// The Multiplayer page: the race server's address with the history of those used before, Connect
// and Disconnect, the request to restart the race, and while racing online the server's riders.
#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#include "common/race_state.h"
#include "common/settings.h"
#include "game/menu.h"
#include "game/ui_fit.h"
#include "game/ui_set.h"
#include "race/net_client.h"
#include "services/font.h"
#include "services/mem.h"
#include "services/udp.h"

// Draws and drives the page that joins a race server, leaves it and asks for a restart. Presses
// move the selection first and then act on the selected item, while drawing reads the same
// selection and the live net_client, so the second button's label and its action both follow
// whether the socket is open. Connecting pushes the typed address into the history that the paging
// keys later recall, with server_history_index as the shared position. Leaving a server that has
// answered just marks the client's state; the client finishes the goodbye in its own steps.
int32_t server_history_index = -1;
char connect_address[CONNECT_ADDRESS_BYTES];

enum : int32_t {
    NET_GREETING = 0,
    NET_RACING = 11,
    NET_LEAVING = 15,
    RESTART_REQUEST = 13, // datagram kind
};

void (*menu_net_reset)() = net_reset;

static menu_button mp_back = {"Back to Main Menu", UI_RECT_NONE};
static menu_button mp_connect = {"Connect", UI_RECT_NONE};
static menu_button mp_restart = {"Request Restart", UI_RECT_NONE};

static const ui_rect* const multiplayer_hits[] = {
    &mp_back.rect, &mp_connect.rect, &mp_restart.rect, &server_name_option.rect, nullptr,
};

const ui_rect* const* menu_multiplayer_hit_list() { return multiplayer_hits; }

// An entry of 0 in menu_keys matches nothing, not even a key of 0.
static int is_key(int32_t key, int32_t which) { return menu_keys[which] != 0 && key == menu_keys[which]; }

static bool socket_open() { return net_client.socket >= 0; }

static void close_menus()
{
    menu_selection = 0;
    menu_page = PAGE_NONE;
}

// Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
static void put_u32(uint8_t* at, uint32_t v)
{
    for (int32_t i = 0; i < 4; i++) at[i] = (uint8_t)(v >> (8 * i));
}

void menu_server_history_push(const char* text)
{
    // Empty text and a repeat of entry 0 leave both the list and the index alone. A repeat of an
    // older entry is not looked for, so it is stored a second time.
    if (!text[0] || strcmp(text, server_history[0]) == 0) return;
    // Runs from the oldest slot down so that an entry is copied on before it is overwritten;
    // counting up would fill the list with entry 0.
    for (int32_t i = SERVER_HISTORY - 2; i >= 0; i--)
        memcpy(server_history[i + 1], server_history[i], SERVER_TEXT_MAX + 1);
    snprintf(server_history[0], SERVER_TEXT_MAX + 1, "%s", text);
    server_history_index = -1;
}

static void connect()
{
    const char* text = server_name_option.buffer;
    menu_server_history_push(text);
    snprintf(connect_address, sizeof connect_address, "%s", text);
    net_connect(connect_address); // the client starts at its next step
    close_menus();
}

static void disconnect()
{
    if (net_client.net_state != NET_GREETING) {
        net_client.net_state = NET_LEAVING; // the client says goodbye until the server answers
        net_client.last_send_time = 0;      // starting with its next step
        return;
    }
    // The server never answered: nothing to say goodbye to.
    con_print("Disconnected");
    menu_net_reset();
}

static void request_restart()
{
    // In any other state the press sends nothing and merely closes the menus.
    if (socket_open() && net_client.net_state == NET_RACING) {
        // Byte 0 is the kind, 1 to 4 the slot, 5 to 8 the connection id and 9 to 12 the value 1.
        uint8_t datagram[13];
        datagram[0] = RESTART_REQUEST;
        put_u32(datagram + 1, (uint32_t)net_client.slot);
        put_u32(datagram + 5, net_client.connection_id);
        put_u32(datagram + 9, 1);
        // A result of 0 or more means the socket took the datagram, not that the server received
        // it.
        if (udp_sendto(net_client.socket, datagram, sizeof datagram, &net_client.server_addr) >= 0) {
            con_print("Requesting restart");
        } else if (socket_error_text) {
            char text[128];
            snprintf(text, sizeof text, "sendto error (%.100s)", socket_error_text);
            con_print(text);
        }
    }
    close_menus();
}

// Copies history entry i into the "Server" text, the caret kept within it.
static void recall(int32_t i)
{
    ui_text_set(&server_name_option, server_history[i]);
    const int32_t n = (int32_t)strlen(server_name_option.buffer);
    if (server_name_option.caret > n) server_name_option.caret = n;
}

void menu_server_history_key(int32_t key)
{
    if (is_key(key, MENU_KEY_PAGE_UP)) {
        int32_t i = server_history_index + 1 < SERVER_HISTORY - 1 ? server_history_index + 1 : SERVER_HISTORY - 1;
        // Recalling the text that already stands in the field would look like a dead key, so the
        // first press after connecting goes straight to entry 1.
        if (i == 0 && server_history[0][0] && strcmp(server_history[0], server_name_option.buffer) == 0) i = 1;
        // With one entry stored and shown, i is 1 and empty, so the index becomes 0; with no
        // history at all i is 0 and the index stays -1.
        if (!server_history[i][0]) {
            server_history_index = i - 1; // nothing older: the text stays
        } else {
            server_history_index = i;
            recall(i);
        }
    } else if (is_key(key, MENU_KEY_PAGE_DOWN)) {
        // Paging down from the newest entry forgets the position but leaves the text as it is.
        if (server_history_index == 0) {
            server_history_index = -1;
        } else if (server_history_index > 0) {
            server_history_index--;
            recall(server_history_index);
        }
    }
}

void menu_multiplayer_key(int32_t key)
{
    menu_navigate(key, 4);
    switch (menu_selection) {
    case 0:
        if (ui_button_activated(&mp_back, key)) menu_open(PAGE_MAIN);
        break;
    case 1:
        if (!ui_button_activated(&mp_connect, key)) break;
        if (socket_open())
            disconnect();
        else
            connect();
        break;
    case 2:
        if (ui_button_activated(&mp_restart, key)) request_restart();
        break;
    default:
        menu_server_history_key(key);
        ui_text_key(&server_name_option, key);
        break;
    }
}

// One cell's text centred between x0 and x1, cut to them: the server's texts are drawn as they stand.
static void cell(float x0, float x1, const char* text)
{
    char shown[256];
    ui_fit_text(text ? text : "", x1 - x0 - 0.25f, shown, sizeof shown);
    font_draw_centered_shadowed(1, 1, 1, 1, x0, x1, shown);
}

// The table with its header row at y (the row's foot, menu units from the top of the 32 rows).
static void rider_table(float y)
{
    int32_t listed = 0;
    // This test must stay the same as the one in the row loop below, or the scale is worked out
    // for the wrong number of rows.
    for (const net_slot& s : net_slots) listed += s.slot_code == SLOT_LOCAL || s.slot_code == SLOT_REMOTE;
    // A full server's rows would run off the page: the table shrinks, from its top, to the room left.
    const float room = 32 + y + 1;
    // The page passes y = -11.125, so room is 21.875: the header and 20 riders fit, while 21
    // riders make 22 rows and shrink by 21.875 / 22.
    if (listed + 1 > room) {
        const float s = room / (float)(listed + 1);
        // The header row spans 0 to 1, so scaling about y = 1 keeps its top edge in place.
        glTranslatef(0, 1, 0);
        glScalef(s, s, s);
        glTranslatef(0, -1, 0);
    }
    ui_fill_rect(0, 0, 0, 0.25f, 0.5f, 1, 39.5f, 0);
    cell(0.5f, 4, "Slot");
    cell(4, 8, "Ping");
    cell(8, 12, "No.");
    cell(12, 20, "Bike");
    cell(20, 39.5f, "Name");
    int32_t row = 0;
    char text[32];
    for (int32_t i = 0; i < RIDER_SLOTS; i++) {
        const net_slot& s = net_slots[i];
        if (s.slot_code != SLOT_LOCAL && s.slot_code != SLOT_REMOTE) continue;
        glTranslatef(0, -1, 0);
        if (row++ & 1) ui_fill_rect(1, 1, 1, 0.25f, 0.5f, 1, 39.5f, 0);
        snprintf(text, sizeof text, "%d", i);
        cell(0.5f, 4, text);
        snprintf(text, sizeof text, "%d", (int32_t)((float)s.lag_ticks * tick_seconds * 1000));
        cell(4, 8, text);
        // The number is copied as a fixed field and given its own terminator, so it may fill all
        // its bytes.
        char number[sizeof s.number + 1];
        memcpy(number, s.number, sizeof s.number);
        number[sizeof s.number] = 0;
        cell(8, 12, number);
        cell(12, 20, s.bike_model);
        char name[256];
        ui_fit_text(s.rider_name, 19.5f, name, sizeof name);
        // Keeps the shift to the name column out of the next row; the downward step above is meant
        // to add up.
        glPushMatrix();
        glTranslatef(20, 0, 0);
        font_draw_shadowed_rgba(1, 1, 1, 1, name);
        glPopMatrix();
    }
}

void menu_multiplayer_draw()
{
    ui_vec2 pen, scale;
    const float w = ui_theme.standard_width;
    mp_connect.label = socket_open() ? "Disconnect" : "Connect";
    menu_backdrop_draw();
    ui_begin_menu(32, 0, -1.125f, &pen, &scale);
    ui_box_label_draw("Multiplayer", ui_theme.label_text, ui_theme.label_box, w, 0);
    ui_advance(&pen, &scale, 0, -2);
    ui_button_draw(&mp_back, menu_selection == 0, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -1.375f);
    ui_button_draw(&mp_connect, menu_selection == 1, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 0, -1.375f);
    ui_button_draw(&mp_restart, menu_selection == 2, &pen, &scale, w, 0);
    ui_advance(&pen, &scale, 5.3333f, -2.875f);
    ui_text_entry_draw(&server_name_option, menu_selection == 3, &pen, &scale, 32, 0, 0.1875f);
    if (socket_open() && net_client.net_state == NET_RACING) {
        ui_advance(&pen, &scale, 16, -1.875f);
        ui_advance(&pen, &scale, -20, -0.5f);
        // The sum repeats the starting height and the downward steps above, -11.125 in all. Change
        // it together with them, or the table's room is wrong.
        rider_table(-1.125f - 2 - 2 * 1.375f - 2.875f - 1.875f - 0.5f);
    }
    ui_end();
}
