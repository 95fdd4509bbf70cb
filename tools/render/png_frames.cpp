#include <cairo.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/render/frame_writers.h"

namespace render {

namespace {

// frame-NNNN.png with four or more digits: the names this writer makes.
bool IsFrameFileName(const char* name) {
    if (std::strncmp(name, "frame-", 6) != 0) return false;
    const char* p = name + 6;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    return digits >= 4 && std::strcmp(p, ".png") == 0;
}

}  // namespace

bool MakeDirectories(const std::string& dir) {
    std::string cur;
    for (std::size_t i = 0; i < dir.size(); ++i) {
        cur += dir[i];
        if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) {
            if (::mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool PngFrameWriter::Prepare() {
    if (!MakeDirectories(m_dir)) {
        m_error = "cannot make the folder " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    // Frames left from a longer earlier run would pass for frames of this one.
    DIR* d = ::opendir(m_dir.c_str());
    if (!d) {
        m_error = "cannot read the folder " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (const dirent* e = ::readdir(d)) {
        if (!IsFrameFileName(e->d_name)) continue;
        const std::string path = m_dir + "/" + e->d_name;
        if (::unlink(path.c_str()) != 0) {
            m_error = "cannot remove the old frame " + path + ": " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

bool PngFrameWriter::Add(const Frame& frame) {
    if (!m_error.empty()) return false;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", frame.tick);
    const std::string path = m_dir + "/" + name;
    // cairo's PNG writer turns the premultiplied pixels into straight alpha.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels.data())), CAIRO_FORMAT_ARGB32,
        frame.width, frame.height, frame.width * 4);
    cairo_status_t st = cairo_surface_status(s);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        m_error = "cannot write " + path + ": " + cairo_status_to_string(st);
        return false;
    }
    ++m_written;
    return true;
}

bool PngFrameWriter::Finish(std::int64_t /*endMs*/) { return m_error.empty(); }

}  // namespace render
