#pragma once
// Cameras: the matrices that realise a view (view, projection, their product
// and the three inverses), the view rectangle they were built from, the
// follow settings and three optional scripts. All cameras belong to one
// manager that hands out increasing ids and keeps the active camera and the
// default camera id. Applying a camera, following its target and running
// its scripts need the room and the interpreter and live with the rooms.
// Main thread only.

#include <memory>
#include <vector>

#include "runner/graphics/matrices.h"

class CInstance;

class CCamera {
public:
    void Init();
    int GetID() const { return m_id; }

    // Store the matrix and its inverse (the matrix itself when singular),
    // recompute the product and its inverse, and the 2D flag.
    void SetViewMat(const Matrix44& m);
    void SetProjMat(const Matrix44& m);
    // Rebuild both matrices from the view fields around the centre.
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // The projection is a perspective one.
    bool IsPerspective() const { return m_projection.m[11] != 0.0f; }
    bool Is2D() const { return m_2d; }

    int m_id = -1;
    Matrix44 m_projection = Matrix44::Identity();
    Matrix44 m_view = Matrix44::Identity();
    Matrix44 m_viewProjection = Matrix44::Identity();
    Matrix44 m_invProjection = Matrix44::Identity();
    Matrix44 m_invView = Matrix44::Identity();
    Matrix44 m_invViewProjection = Matrix44::Identity();
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_speedX = 0, m_speedY = 0;
    float m_borderX = 0, m_borderY = 0;
    float m_angle = 0;
    int m_target = -1;
    int m_beginScript = -1, m_endScript = -1, m_updateScript = -1;
    bool m_2d = true;
    bool m_viewChanged = false;

private:
    void UpdateProducts();
};

class CCameraManager {
public:
    void Reset();
    CCamera* CreateCamera();
    // A 2D camera on a room's view rectangle with its follow settings.
    CCamera* CreateCameraFromView(float x, float y, float width, float height, float speedX, float speedY, float borderX,
                                  float borderY, int target);
    // Copies every setting and both matrices of camera id; null when none has it.
    CCamera* CloneCamera(int id);
    // Index it had, or -1.
    int DestroyCamera(int id);
    CCamera* GetCamera(int id);
    int FindIndex(int id);
    // -1 clears; an unknown id leaves the active camera as it is.
    void SetActiveCamera(int id);
    CCamera* GetActiveCamera() const { return m_active; }
    int Count() const { return static_cast<int>(m_cameras.size()); }
    // The camera at an array slot (the game save walks them); null outside.
    const CCamera* At(int index) const;
    // The game load: every camera goes (and with it the active one) and the
    // given ones take their places in order. A camera without an id (-1) is
    // given the next one; stored ids leave the next id as it is.
    void ReplaceAll(std::vector<CCamera> cameras);

    // Self and other of camera scripts outside script-object mode.
    CInstance* m_dummyInstance = nullptr;

private:
    int m_nextId = 0;
    CCamera* m_active = nullptr;
    std::vector<std::unique_ptr<CCamera>> m_cameras;
    int m_lastFound = 0;
};

CCameraManager& Camera_Manager();
// The camera used for drawing without views in layer-format games (-1 none).
extern int g_DefaultCameraId;
// Creates a camera and makes it the default one.
void Camera_CreateDefault();
// The inverse view-projection of camera id; false when no camera has it.
bool Camera_InvViewProj(int id, Matrix44& out);
bool Camera_ViewProj(int id, Matrix44& out);
