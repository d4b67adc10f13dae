// Records of a Wavefront OBJ mesh and the vector helpers that go with them.
// The demo keeps one empty loader for the life of the process; nothing fills
// it yet.
#pragma once

#include <string>
#include <vector>

namespace objl {

struct Vector2 {
    float X = 0;
    float Y = 0;
};

struct Vector3 {
    float X = 0;
    float Y = 0;
    float Z = 0;
};

struct Vertex {
    Vector3 Position;
    Vector3 Normal;
    Vector2 TextureCoordinate;
};

struct Material {
    std::string name;
    Vector3 Ka; // ambient colour
    Vector3 Kd; // diffuse colour
    Vector3 Ks; // specular colour
    float Ns = 0; // specular exponent
    float Ni = 0; // optical density
    float d = 0;  // dissolve
    int illum = 0;
    std::string map_Ka;
    std::string map_Kd;
    std::string map_Ks;
    std::string map_Ns;
    std::string map_d;
    std::string map_bump;
};

struct Mesh {
    std::string MeshName;
    std::vector<Vertex> Vertices;
    std::vector<unsigned int> Indices;
    Material MeshMaterial;
};

struct Loader {
    std::vector<Mesh> LoadedMeshes;
    std::vector<Vertex> LoadedVertices;
    std::vector<unsigned int> LoadedIndices;
    std::vector<Material> LoadedMaterials;
};

Vector3 CrossV3(Vector3 a, Vector3 b);
float DotV3(Vector3 a, Vector3 b);
float MagnitudeV3(Vector3 a);
// Angle in radians between a and b.
float AngleBetweenV3(Vector3 a, Vector3 b);
// Whether point lies inside the triangle (t1, t2, t3), borders included,
// assuming the four points are coplanar.
bool inTriangle(Vector3 point, Vector3 t1, Vector3 t2, Vector3 t3);

} // namespace objl

// The process's one mesh loader. Main thread only; it holds nothing.
extern objl::Loader loader;
