// Outline-font display lists: each character of the font selected into a DC becomes an OpenGL
// display list of filled, extruded lettering.
// Implements: wglUseFontOutlinesA (Windows-1252 codes) and wglUseFontOutlinesW (Unicode code
// points), WGL_FONT_POLYGONS; WGL_FONT_LINES draws the flattened outlines of the front face as
// line loops.
// Depends on the faces of platform/wgl/font_faces.cpp (fontconfig and FreeType), the GLU
// tessellator (filling) and the GL context current on the calling thread, into which the lists
// are compiled.
// Approximations:
// - The face is the one fontconfig matches to the request: the family asked for where installed,
//   else the closest sans face. The weight picks the nearest member of that family, but weights
//   below FW_NORMAL ask for the regular member: a hairline member (DejaVu Sans ExtraLight) breaks
//   up into broken strokes at the few pixels the show's lettering gets, and a face without thin
//   members (Verdana) gives its regular one for them anyway. No weight is synthesised.
// - wglUseFontOutlinesA: codes are Windows-1252 whatever the font's character set; the codes that
//   page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) and the control codes draw nothing and
//   do not advance. A character the face lacks draws the face's missing-glyph box.
// - wglUseFontOutlinesW: codes are Unicode code points, those beyond U+FFFF included (Windows
//   takes UTF-16 code units there). Control codes (C0, DEL, C1) draw nothing and do not advance.
//   A character the matched face lacks comes from a fallback face (font_faces.cpp) at the same
//   one unit per em; one that no installed outline face has draws the matched face's
//   missing-glyph box.
// - Outlines are unhinted and scaled to one unit per em. Curves are flattened into chords that
//   stay within `deviation` of the curve; deviation 0 (the finest approximation) means within
//   1/2000 em, far below a pixel at any size the lettering is drawn.
// - Metrics, when asked for, are the unhinted outline's box and advance in the same units.
#include "platform/wgl/wgl.h"
#include "platform/wgl/font_faces.h"
#include "platform/win32/window_records.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

// Deviation 0 asks for the finest approximation; this is it, in em units.
constexpr double finest_deviation = 1.0 / 2000.0;
// Chords per curve segment, at most; reached only by curves spanning many ems.
constexpr int max_chords = 256;

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 where the page defines none.
constexpr unsigned short cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point of a Windows-1252 byte, or 0 for one that names no printable character.
unsigned long cp1252_to_unicode(unsigned byte) {
    if (byte < 0x20 || byte == 0x7F) return 0;
    if (byte >= 0x80 && byte <= 0x9F) return cp1252_high[byte - 0x80];
    return byte;  // ASCII and Latin-1 coincide with Unicode
}

struct Point {
    double x, y;
};
typedef std::vector<Point> Contour;

// What FT_Outline_Decompose walks: the outline in font units, flattened into closed contours.
struct Flattener {
    std::vector<Contour> contours;
    Point pen{0, 0};
    double tolerance = finest_deviation;  // in font units
};

Point to_point(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

void add_point(Flattener* f, Point p) {
    Contour& c = f->contours.back();
    if (c.empty() || c.back().x != p.x || c.back().y != p.y) c.push_back(p);
    f->pen = p;
}

// Chords needed so that a curve whose second derivative is at most `bend` stays within the
// tolerance: a chord over a parameter step h departs from the curve by at most bend * h^2 / 8.
int chords_for(double bend, double tolerance) {
    const double n = std::ceil(std::sqrt(bend / (8.0 * tolerance)));
    return std::clamp(static_cast<int>(n), 1, max_chords);
}

int move_to(const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    f->contours.emplace_back();
    add_point(f, to_point(to));
    return 0;
}

int line_to(const FT_Vector* to, void* user) {
    add_point(static_cast<Flattener*>(user), to_point(to));
    return 0;
}

int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    const Point p0 = f->pen, p1 = to_point(control), p2 = to_point(to);
    const double bend = 2.0 * std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
    const int n = chords_for(bend, f->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        add_point(f, {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                      u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    return 0;
}

int cubic_to(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    Flattener* f = static_cast<Flattener*>(user);
    const Point p0 = f->pen, p1 = to_point(control1), p2 = to_point(control2), p3 = to_point(to);
    const double bend = 6.0 * std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                       std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    const int n = chords_for(bend, f->tolerance);
    for (int i = 1; i <= n; ++i) {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        add_point(f, {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                      u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return 0;
}

// The closed contours of the glyph loaded in `slot`, in em units.
std::vector<Contour> flatten_outline(FT_GlyphSlot slot, double units_per_em, double deviation) {
    Flattener f;
    f.tolerance = (deviation > 0 ? deviation : finest_deviation) * units_per_em;
    FT_Outline_Funcs walk = {};
    walk.move_to = move_to;
    walk.line_to = line_to;
    walk.conic_to = conic_to;
    walk.cubic_to = cubic_to;
    FT_Outline_Decompose(&slot->outline, &walk, &f);
    std::vector<Contour> contours;
    for (Contour& c : f.contours) {
        // The walk returns to the start point; the contour closes by itself.
        if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
        if (c.size() < 3) continue;
        for (Point& p : c) p = {p.x / units_per_em, p.y / units_per_em};
        contours.push_back(std::move(c));
    }
    return contours;
}

// Triangles filling the contours under the non-zero winding rule, counter-clockwise seen from +z.
struct Tessellation {
    std::deque<Point> vertices;  // stable addresses: the tessellator hands them back
    std::vector<const Point*> triangles;
    bool failed = false;
};

void APIENTRY tess_begin(GLenum, void*) {}
void APIENTRY tess_edge_flag(GLboolean, void*) {}  // its presence makes the output plain triangles
void APIENTRY tess_vertex(void* vertex, void* data) {
    static_cast<Tessellation*>(data)->triangles.push_back(static_cast<const Point*>(vertex));
}
void APIENTRY tess_combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    Tessellation* t = static_cast<Tessellation*>(data);
    t->vertices.push_back({coords[0], coords[1]});
    *out = &t->vertices.back();
}
void APIENTRY tess_error(GLenum, void* data) { static_cast<Tessellation*>(data)->failed = true; }

Tessellation tessellate(const std::vector<Contour>& contours) {
    Tessellation t;
    GLUtesselator* tess = gluNewTess();
    if (!tess) {
        t.failed = true;
        return t;
    }
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(tess_begin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(tess_edge_flag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(tess_vertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(tess_combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(tess_error));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0, 0, 1);
    std::vector<GLdouble> coords;
    for (const Contour& c : contours) coords.resize(coords.size() + 3 * c.size());
    GLdouble* next = coords.data();
    gluTessBeginPolygon(tess, &t);
    for (const Contour& c : contours) {
        gluTessBeginContour(tess);
        for (const Point& p : c) {
            next[0] = p.x;
            next[1] = p.y;
            next[2] = 0;
            gluTessVertex(tess, next, const_cast<Point*>(&p));
            next += 3;
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (t.triangles.size() % 3 != 0) t.failed = true;
    return t;
}

// The solid lettering: the front face at z = 0, the back face at z = -depth, and the walls that
// join their edges. `outward_left` tells on which side of a contour's direction the outside lies.
void emit_solid(const std::vector<Contour>& contours, const Tessellation& fill, float depth,
                bool outward_left) {
    if (!fill.failed) {
        glBegin(GL_TRIANGLES);
        glNormal3f(0, 0, 1);
        for (const Point* p : fill.triangles) glVertex3d(p->x, p->y, 0);
        if (depth != 0) {
            glNormal3f(0, 0, -1);
            for (size_t i = fill.triangles.size(); i-- > 0;) {
                const Point* p = fill.triangles[i];
                glVertex3d(p->x, p->y, -depth);
            }
        }
        glEnd();
    }
    if (depth == 0) return;
    glBegin(GL_QUADS);
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            const Point& a = c[i];
            const Point& b = c[(i + 1) % c.size()];
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            if (length == 0) continue;
            const double nx = (outward_left ? -dy : dy) / length, ny = (outward_left ? dx : -dx) / length;
            glNormal3d(nx, ny, 0);
            // Counter-clockwise seen from outside the wall.
            if (outward_left) {
                glVertex3d(a.x, a.y, 0);
                glVertex3d(b.x, b.y, 0);
                glVertex3d(b.x, b.y, -depth);
                glVertex3d(a.x, a.y, -depth);
            } else {
                glVertex3d(a.x, a.y, 0);
                glVertex3d(a.x, a.y, -depth);
                glVertex3d(b.x, b.y, -depth);
                glVertex3d(b.x, b.y, 0);
            }
        }
    }
    glEnd();
}

void emit_outlines(const std::vector<Contour>& contours) {
    glNormal3f(0, 0, 1);
    for (const Contour& c : contours) {
        glBegin(GL_LINE_LOOP);
        for (const Point& p : c) glVertex3d(p.x, p.y, 0);
        glEnd();
    }
}

// Compiles list `list` for one character: glyph `glyph` of `face`, then the move to the next
// origin. A null face records an empty list: no lettering, no advance.
void compile_glyph(FT_Face face, FT_UInt glyph, GLuint list, float deviation, float extrusion,
                   int format, GLYPHMETRICSFLOAT* metrics) {
    const double units_per_em = face ? face->units_per_EM : 1.0;
    std::vector<Contour> contours;
    double advance = 0;
    FT_BBox box = {0, 0, 0, 0};
    if (face && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0) {
        advance = face->glyph->advance.x / units_per_em;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            contours = flatten_outline(face->glyph, units_per_em, deviation);
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
        }
    }
    glNewList(list, GL_COMPILE);
    if (!contours.empty()) {
        if (format == WGL_FONT_LINES) {
            emit_outlines(contours);
        } else {
            // TrueType outlines run clockwise around filled areas, PostScript ones the other way.
            const bool clockwise =
                FT_Outline_Get_Orientation(&face->glyph->outline) == FT_ORIENTATION_TRUETYPE;
            emit_solid(contours, tessellate(contours), extrusion, clockwise);
        }
    }
    glTranslatef(static_cast<float>(advance), 0.0f, 0.0f);
    glEndList();
    if (metrics) {
        metrics->gmfBlackBoxX = static_cast<float>((box.xMax - box.xMin) / units_per_em);
        metrics->gmfBlackBoxY = static_cast<float>((box.yMax - box.yMin) / units_per_em);
        metrics->gmfptGlyphOrigin = {static_cast<float>(box.xMin / units_per_em),
                                     static_cast<float>(box.yMax / units_per_em)};
        metrics->gmfCellIncX = static_cast<float>(advance);
        metrics->gmfCellIncY = 0;
    }
}

// The font selected into `dc`, or null when there is none.
const Win32GdiObject* selected_font(HDC dc) {
    if (!dc || !dc->selected_font || dc->selected_font->kind != Win32GdiObject::Kind::font) return nullptr;
    return dc->selected_font;
}

// Control codes (C0, DEL and C1) name no glyph.
bool is_control(unsigned long code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

}  // namespace

BOOL wglUseFontOutlinesA(HDC dc, DWORD first, DWORD count, DWORD list_base, float deviation,
                         float extrusion, int format, GLYPHMETRICSFLOAT* metrics) {
    const Win32GdiObject* font = selected_font(dc);
    if (!font) return FALSE;
    if (format != WGL_FONT_POLYGONS && format != WGL_FONT_LINES) return FALSE;
    if (first > 255 || count > 256 - first) return FALSE;  // single-byte codes only
    FT_Face face = matched_face(*font);
    if (!face) return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        const unsigned long code_point = cp1252_to_unicode(first + i);
        compile_glyph(code_point != 0 ? face : nullptr, FT_Get_Char_Index(face, code_point),
                      list_base + i, deviation, extrusion, format, metrics ? metrics + i : nullptr);
    }
    return TRUE;
}

BOOL wglUseFontOutlinesW(HDC dc, DWORD first, DWORD count, DWORD list_base, float deviation,
                         float extrusion, int format, GLYPHMETRICSFLOAT* metrics) {
    const Win32GdiObject* font = selected_font(dc);
    if (!font) return FALSE;
    if (format != WGL_FONT_POLYGONS && format != WGL_FONT_LINES) return FALSE;
    if (first > 0x10FFFF || count > 0x110000 - first) return FALSE;  // Unicode's code points
    FT_Face matched = matched_face(*font);
    if (!matched) return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        const unsigned long code_point = first + i;
        FT_Face face = nullptr;
        FT_UInt glyph = 0;  // with the matched face: its missing-glyph box
        if (!is_control(code_point)) {
            face = face_for_character(*font, code_point, &glyph);
            if (!face) face = matched;
        }
        compile_glyph(face, glyph, list_base + i, deviation, extrusion, format,
                      metrics ? metrics + i : nullptr);
    }
    return TRUE;
}
