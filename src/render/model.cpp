#include "render/model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstring>
#include <tiny_obj_loader.h>

#include "render/obj_text.h"

namespace {

int fileTypeProblem(const struct stat& st, size_t maxBytes, std::string* error)
{
    if (S_ISDIR(st.st_mode))
        *error = "is a folder, not a model file";
    else if (!S_ISREG(st.st_mode))
        *error = "is not a regular file";
    else if ((unsigned long long)st.st_size > maxBytes)
        *error = "is larger than " + std::to_string(maxBytes >> 20) + " MiB";
    else
        return 0;
    return 1;
}

} // namespace

int readRegularFile(const std::string& path, size_t maxBytes, std::string* text, std::string* error)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once; its type
    // is then refused before any read could wait.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        *error = strerror(errno);
        if (fd >= 0)
            close(fd);
        return 0;
    }
    if (fileTypeProblem(st, maxBytes, error)) {
        close(fd);
        return 0;
    }
    text->assign((size_t)st.st_size, '\0');
    size_t done = 0;
    while (done < text->size()) {
        ssize_t n = read(fd, &(*text)[done], text->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    close(fd);
    // A file that shrank while read is taken as far as it went.
    text->resize(done);
    return 1;
}

namespace {

// Every face the reader made, each a triangle after triangulation.
int collectTriangles(const tinyobj::ObjReader& reader, RenderModel* model, std::string* error)
{
    const std::vector<float>& v = reader.GetAttrib().vertices;
    const size_t vertices = v.size() / 3;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
        size_t first = 0;
        for (unsigned int count : shape.mesh.num_face_vertices) {
            for (size_t k = first; k < first + count; k++) {
                int index = k < indices.size() ? indices[k].vertex_index : -1;
                if (count != 3 || index < 0 || (size_t)index >= vertices) {
                    *error = "the OBJ reader made a face that is not a triangle of the file's vertices";
                    return 0;
                }
                model->triangles.insert(model->triangles.end(), &v[3 * (size_t)index], &v[3 * (size_t)index + 3]);
            }
            first += count;
        }
    }
    return 1;
}

} // namespace

int readObjModel(const std::string& path, RenderModel* model, std::string* error)
{
    std::string text;
    ObjCounts counts;
    if (!readRegularFile(path, MAX_MODEL_BYTES, &text, error) || !checkObjText(text, &counts, error))
        return 0;
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    // Materials are not drawn: no material file is opened, so none that is
    // missing, a FIFO or damaged can stop the model.
    if (!reader.ParseFromString(text, "", config)) {
        std::string why = reader.Error();
        *error = "the OBJ reader refused it: " + why.substr(0, why.find('\n'));
        return 0;
    }
    *model = RenderModel{};
    if (!collectTriangles(reader, model, error))
        return 0;
    if (model->triangles.empty()) {
        *error = "holds no faces that can be drawn";
        return 0;
    }
    return scaleModel(model, error);
}
