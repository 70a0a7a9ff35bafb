// Draws one generated bike with its rider at the rest pose through the game's model reader and model
// drawing, and writes the frame to a PNG: for looking at the generated data.
//   skarvel_bike_shot OUT.png PREFIX [--skin BIKE.png] [--wheels W.png] [--gear G.png] [--helmet H.png]
//                     [--variant WORD] [--view chase|side|front|rear|top] [--lod N] [--size W H]
// Run from the data folder (or with SKARVEL_HOME pointing at it).
#include "platform/vexa.h"
#include "services/font.h"
#include "services/glx.h"
#include "services/mdl.h"
#include "services/tex.h"
#include "services/vfs.h"
#include "common/globals.h"
#include "tools/datagen/gen.h"
#include "tools/datagen/gen_bike.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Finds the middle joint of a two-segment limb from root to target, with lengths l1 and l2. By the
// law of cosines, a is how far along the root-target line the joint sits and h how far it stands
// off that line, toward pole. With both lengths 1 and a distance of 1.9, a is 0.95 and h about
// 0.31. Root and target must differ, since a divides by their distance, and pole must lie off the
// line.
gv3 ik(gv3 root, float l1, gv3 target, float l2, gv3 pole)
{
    gv3 d = target - root;
    // The cap at 95% of the full length keeps the joint bent: for lengths 0.9 and 1.15 the
    // distance counts as at most 1.9475. Past that the joint is still l1 from root, but more than
    // l2 from the target.
    float dist = std::min(len(d), 0.95f * (l1 + l2));
    gv3 dir = unit(d);
    float a = (dist * dist + l1 * l1 - l2 * l2) / (2 * dist);
    // A target nearer than the difference of the two lengths makes a exceed l1 in size; the max
    // then gives sqrt a zero and puts the joint on the line.
    float h = std::sqrt(std::max(0.0f, l1 * l1 - a * a));
    gv3 q = unit((pole - root) - dir * dot(pole - root, dir));
    return root + dir * a + q * h;
}

void set_axes(float* out, gv3 x, gv3 y, gv3 z)
{
    const gv3 v[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        out[3 * i] = v[i].x;
        out[3 * i + 1] = v[i].y;
        out[3 * i + 2] = v[i].z;
    }
}

// The rider at rest on the bike: body upright at its rest position, hands on the grips, feet on the pegs.
void rest_pose(float* pos, float* axes)
{
    gv3 R = gen_rider_pos;
    gv3 SL = R + gv3{-0.556f, 0.5803751f, -0.6545141f}, SR = R + gv3{0.556f, 0.5803751f, -0.6545141f};
    gv3 HL = R + gv3{-0.269f, -0.5708867f, 0.6706067f}, HR = R + gv3{0.269f, -0.5708867f, 0.6706067f};
    gv3 GL = gen_fork_upper_pos + gv3{-1.097f, 1.145f, 0.753f}, GR = gen_fork_upper_pos + gv3{1.097f, 1.145f, 0.753f};
    gv3 FL = gen_frame_pos + gv3{-0.6f, -0.557f, 0.584f}, FR = gen_frame_pos + gv3{0.6f, -0.557f, 0.584f};
    gv3 s = {0, 0.5803751f + 0.5708867f, -0.6545141f - 0.6706067f}, g = GR - GL;
    // The poles choose the way the joints bend. Taking away or adding g, 2.194 wide, moves them
    // far out to the sides, and the 2.0 on z puts them behind the shoulders, so the elbows point
    // out and back.
    gv3 EL = ik(SL, 0.9f, GL, 1.15f, R + gv3{-1.056f, 0.5803751f - 1.0f, -0.6545141f + 2.0f} - g);
    gv3 ER = ik(SR, 0.9f, GR, 1.15f, R + gv3{1.056f, 0.5803751f - 0.9f, -0.6545141f + 2.0f} + g);
    gv3 a, c, f, n;
    // The arm vectors follow one chain from the left grip over the shoulders to the right grip, so
    // the left arm is measured toward the body and the right arm away from it. Each arm bone's
    // first axis lies along the bone and the other two come from cross products, which keeps the
    // three at right angles.
    a = SL - EL, c = cross(a, s);
    set_axes(axes + 18, unit(a), cross(unit(cross(a, s)), unit(a)), unit(c));
    f = EL - GL, n = cross(-g, f);
    set_axes(axes + 0, unit(f), unit(n), cross(unit(f), unit(n)));
    a = ER - SR, c = cross(a, s);
    set_axes(axes + 27, unit(a), cross(unit(c), unit(a)), unit(c));
    f = GR - ER, n = cross(g, f);
    set_axes(axes + 9, unit(f), unit(n), cross(unit(f), unit(n)));
    gv3 hv = HR - HL;
    gv3 KL = ik(HL, 1.328f, FL, 1.701f, R + gv3{-0.769f, -0.5708867f, 0.6706067f - 2.0f});
    gv3 KR = ik(HR, 1.328f, FR, 1.701f, R + gv3{0.769f, -0.5708867f, 0.6706067f - 2.0f});
    // In the legs the second axis runs along the bone, from foot to knee and from knee to hip,
    // unlike the arms, where the first one does.
    a = HL - KL, c = cross(hv, a);
    set_axes(axes + 54, cross(unit(a), unit(c)), unit(a), unit(c));
    a = HR - KR, c = cross(hv, a);
    set_axes(axes + 63, cross(unit(a), unit(c)), unit(a), unit(c));
    a = KL - FL, c = cross(hv, a);
    set_axes(axes + 36, cross(unit(a), unit(c)), unit(a), unit(c));
    a = KR - FR, c = cross(hv, a);
    set_axes(axes + 45, cross(unit(a), unit(c)), unit(a), unit(c));
    gv3 H = R + gv3{0, -0.5708867f, 0.6706067f}, Sp = R + gv3{0, 0.5803751f, -0.6545141f};
    gv3 y = unit(Sp - H);
    set_axes(axes + 72, {1, 0, 0}, y, cross(gv3{1, 0, 0}, y));
    // The order must match the offsets into axes above: joint i owns pos[3 * i] and axes[9 * i].
    // Entry 4, for example, is KL, whose axes were stored at 36.
    const gv3 at[9] = {EL, ER, SL, SR, KL, KR, HL, HR, H};
    for (int i = 0; i < 9; i++) {
        pos[3 * i] = at[i].x;
        pos[3 * i + 1] = at[i].y;
        pos[3 * i + 2] = at[i].z;
    }
}

// Follows the coarser links lod times or until the chain ends, so too high a number gives the
// coarsest level. Null comes back as null, and a lod of zero or less returns m itself.
model* level_of(model* m, int32_t lod)
{
    for (int32_t i = 0; m && i < lod && m->coarser; i++) m = m->coarser;
    return m;
}

void draw_rigid(const std::string& name, uint32_t tex, gv3 at, int32_t lod, const float* rot = nullptr)
{
    model* m = level_of(mdl_get(name.c_str()), lod);
    if (!m) {
        fprintf(stderr, "missing %s\n", name.c_str());
        return;
    }
    glBindTexture(GL_TEXTURE_2D, tex);
    glPushMatrix();
    glTranslatef(at.x, at.y, at.z);
    if (rot) {
        // rot is stored row by row while OpenGL takes columns, so the 3x3 part is transposed on
        // the way.
        float g[16] = {rot[0], rot[3], rot[6], 0, rot[1], rot[4], rot[7], 0, rot[2], rot[5], rot[8], 0, 0, 0, 0, 1};
        glMultMatrixf(g);
    }
    const float p[3] = {at.x, at.y, at.z}, id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // draw the chosen level itself: its own chain has no coarser levels to pick from near the camera
    model* keep = m->coarser;
    m->coarser = nullptr;
    mdl_draw_plain(m, p, p, id);
    m->coarser = keep;
    glPopMatrix();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: skarvel_bike_shot OUT.png PREFIX [options]\n");
        return 1;
    }
    std::string out = argv[1], prefix = argv[2], view = "chase", variant;
    std::string skin = "@" + prefix + ".png", wheels = "@wheels.png", gear = "@rider_body.png",
                helmet = "@rider_head.png";
    int32_t lod = 0, width = 640, height = 480;
    for (int i = 3; i < argc; i++) {
        std::string a = argv[i];
        // Steps i past the value so that it isn't read as an option itself. When the option is the
        // last word the result is empty, which atoi turns into 0 for the numbers.
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--skin")
            skin = next();
        else if (a == "--wheels")
            wheels = next();
        else if (a == "--gear")
            gear = next();
        else if (a == "--helmet")
            helmet = next();
        else if (a == "--variant")
            variant = next();
        else if (a == "--view")
            view = next();
        else if (a == "--lod")
            lod = atoi(next().c_str());
        else if (a == "--size") {
            width = atoi(next().c_str());
            height = atoi(next().c_str());
        }
    }
    vexa_window* w = vexa_gl_open("bike shot", width, height, 32, 0, 16, 0, 0);
    if (!w || !vexa_gl_begin_frame(w)) {
        fprintf(stderr, "no GL window\n");
        return 1;
    }
    glx_init_extensions();
    font_init();
    texture_detail = 0;
    glViewport(0, 0, width, height);
    glClearColor(0.55f, 0.7f, 0.85f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float aspect = (float)width / height, near = 0.5f;
    glFrustum(-near * 0.5f * aspect, near * 0.5f * aspect, -near * 0.5f, near * 0.5f, near, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gv3 target = {0, 2.6f, 3.6f}, eye = {7, 6.5f, 14};
    if (view == "side") eye = {13, 3.0f, 3.6f};
    if (view == "front") eye = {3.5f, 4.5f, -8};
    if (view == "rear") eye = {0, 5.5f, 15};
    // The small offset from the target keeps the view direction from being parallel to the up
    // vector; their cross product would then be zero and leave no sideways axis.
    if (view == "top") eye = {0.01f, 16, 3.7f};
    if (view == "left") eye = {-10, 4.5f, 1};
    gv3 f = unit(target - eye), s = unit(cross(f, gv3{0, 1, 0})), u = cross(s, f);
    // The rows are s, u and -f, written by columns as OpenGL wants. The translation is multiplied
    // in afterwards, so points are moved by -eye first and then turned.
    float m[16] = {s.x, u.x, -f.x, 0, s.y, u.y, -f.y, 0, s.z, u.z, -f.z, 0, 0, 0, 0, 1};
    glMultMatrixf(m);
    glTranslatef(-eye.x, -eye.y, -eye.z);
    camera_position[0] = eye.x, camera_position[1] = eye.y, camera_position[2] = eye.z;
    const float light[4] = {0.4f, 0.9f, 0.3f, 0}, amb[4] = {0.35f, 0.35f, 0.38f, 1}, dif[4] = {0.8f, 0.8f, 0.75f, 1};
    // OpenGL transforms the position by the modelview matrix in force now, so setting it after the
    // camera fixes the light to the scene whatever the view. The fourth value of 0 makes it a
    // direction.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_AMBIENT, amb);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, dif);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE); // a face wound the wrong way shows as a hole
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    // ground
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    glColor4f(0.5f, 0.4f, 0.3f, 1);
    glVertex3f(-30, 0, -30), glVertex3f(-30, 0, 30), glVertex3f(30, 0, 30), glVertex3f(30, 0, -30);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);

    uint32_t bike_tex = tex_get(skin.c_str()), wheel_tex = tex_get(wheels.c_str()), gear_tex = tex_get(gear.c_str()),
             helmet_tex = tex_get(helmet.c_str()), plate = tex_from_text("27", 128, 128);
    std::string p = "@" + prefix;
    draw_rigid(p + "_frame" + variant + ".zm", bike_tex, gen_frame_pos, lod);
    draw_rigid(p + "_fork_upper" + variant + ".zm", bike_tex, gen_fork_upper_pos, lod);
    draw_rigid(p + "_fork_lower" + variant + ".zm", bike_tex, gen_fork_lower_pos, lod);
    draw_rigid(p + "_swingarm" + variant + ".zm", bike_tex, gen_swingarm_pos, lod);
    draw_rigid("@front_wheel.zm", wheel_tex, gen_front_axle, lod);
    draw_rigid("@rear_wheel.zm", wheel_tex, gen_rear_axle, lod);
    float pos[27], axes[81];
    rest_pose(pos, axes);
    const float rp[3] = {gen_rider_pos.x, gen_rider_pos.y, gen_rider_pos.z}, id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const char* name : {"@rider_body.zm", "@rider_plate.zm"}) {
        model* body = level_of(mdl_get(name), lod);
        if (body) {
            glBindTexture(GL_TEXTURE_2D, strstr(name, "plate") ? plate : gear_tex);
            model* keep = body->coarser;
            body->coarser = nullptr;
            mdl_draw(body, rp, rp, id, &gen_rider_bone_pivots[0][0], pos, axes, 9);
            body->coarser = keep;
        }
    }
    // the head at its point on the rider, looking 30 degrees down
    gv3 head = gen_rider_pos + gv3{0, 0.808383f, -0.9433694f};
    // The angle is negative so that the front goes down: the forward direction (0, 0, -1) becomes
    // about (0, -0.50, -0.87).
    float c = std::cos(-0.52f), sn = std::sin(-0.52f);
    const float hr[9] = {1, 0, 0, 0, c, -sn, 0, sn, c};
    draw_rigid("@rider_head.zm", helmet_tex, head, lod, hr);
    draw_rigid(p + "_side_plates" + variant + ".zm", plate, gen_frame_pos, lod);
    draw_rigid(p + "_front_plate" + variant + ".zm", plate, gen_fork_upper_pos, lod);

    gen_canvas shot = gen_canvas_make(width, height, gen_color{0, 0, 0, 1});
    std::vector<uint8_t> px((size_t)width * height * 4);
    // The pixels are read before vexa_gl_end_frame because a buffer swap leaves the back buffer
    // undefined.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // OpenGL returns the bottom row first and the picture wants the top row first: at height 480,
    // row 0 is copied from row 479.
    for (int32_t y = 0; y < height; y++)
        memcpy(&shot.rgba[(size_t)y * width * 4], &px[(size_t)(height - 1 - y) * width * 4], (size_t)width * 4);
    // Blending changes the alpha channel too, so it is forced to opaque for the picture.
    for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
    vexa_gl_end_frame(w);
    bool ok = gen_write_png_rgba(out, shot);
    vexa_gl_close(w);
    return ok ? 0 : 1;
}
