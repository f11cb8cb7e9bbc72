/*
 * Builds camera matrices from a view rectangle and keeps a list of cameras found by id. A camera's
 * view and projection go in through two setters, which refresh the inverses, the product and the
 * 2D flag, so writing the matrix fields directly leaves those stale. The manager owns the cameras,
 * hands out rising ids and searches the list on the assumption that ids ascend. The free functions
 * at the end work on one shared manager.
 */
#include "runner/graphics/camera.h"

#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;

Matrix44 Inverse(const Matrix44& m)
{
    Matrix44 out = m;
    if (!Matrix_Invert(out, m)) out = m;
    return out;
}

}  // namespace

// Puts the id back to -1 too, so CreateCamera assigns the id after this call.
void CCamera::Init() { *this = CCamera{}; }

void CCamera::UpdateProducts()
{
    Matrix_Multiply(m_viewProjection, m_view, m_projection);
    m_invViewProjection = Inverse(m_viewProjection);
    const float* p = m_projection.m;
    const float* v = m_view.m;
    // 2D here means no perspective term (p[11]), screen x and y that each depend on their own
    // axis, and a depth that does not depend on x or y. Offsets and scales are not tested, nor are
    // v[0], v[1], v[4] and v[5], so a view rolled about z still passes.
    m_2d = p[11] == 0 && p[4] == 0 && p[8] == 0 && p[1] == 0 && p[9] == 0 && p[2] == 0 && p[6] == 0 && v[2] == 0 && v[6] == 0;
}

void CCamera::SetViewMat(const Matrix44& m)
{
    m_view = m;
    m_invView = Inverse(m);
    UpdateProducts();
}

void CCamera::SetProjMat(const Matrix44& m)
{
    m_projection = m;
    m_invProjection = Inverse(m);
    UpdateProducts();
}

void CCamera::Build2DView(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    Matrix44 view;
    Matrix44 projection;
    // The up vector carries the rotation: angle 0 gives (0, 1, 0), angle 90 gives about (-1, 0,
    // 0). The eye stands 16000 before the z = 0 plane, the middle of the depth range.
    Matrix_BuildLookAt(view, Vec3{cx, cy, -16000.0f}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    Matrix_BuildOrtho(projection, m_viewWidth, m_viewHeight, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
}

void CCamera::Build3DView(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    Matrix44 view;
    Matrix44 projection;
    Matrix_BuildLookAt(view, Vec3{cx, cy, -m_viewWidth}, Vec3{cx, cy, 0.0f}, Vec3{std::sin(a), std::cos(a), 0.0f});
    // The eye stands one view width from z = 0, so a window 1 wide at distance 1 grows to the view
    // width there. A 640 x 480 view gives a height of -0.75. The test avoids dividing by a zero
    // width.
    Matrix_BuildPerspective(projection, 1.0f, m_viewWidth != 0 ? -m_viewHeight / m_viewWidth : 0.0f, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
}

void CCameraManager::Reset()
{
    m_cameras.clear();
    // Ids start from 0 again, so an id kept from before can later name a different camera.
    m_nextId = 0;
    m_active = nullptr;
    m_dummyInstance = nullptr;
    m_lastFound = 0;
}

CCamera* CCameraManager::CreateCamera()
{
    auto camera = std::make_unique<CCamera>();
    camera->Init();
    camera->m_id = m_nextId++;
    // The list holds owning pointers, so the returned address survives later growth of the vector.
    m_cameras.push_back(std::move(camera));
    return m_cameras.back().get();
}

CCamera* CCameraManager::CreateCameraFromView(float x, float y, float width, float height, float speedX, float speedY,
                                              float borderX, float borderY, int target)
{
    CCamera* camera = CreateCamera();
    camera->m_viewX = x;
    camera->m_viewY = y;
    camera->m_viewWidth = width;
    camera->m_viewHeight = height;
    camera->m_speedX = speedX;
    camera->m_speedY = speedY;
    camera->m_borderX = borderX;
    camera->m_borderY = borderY;
    camera->m_angle = 0.0f;
    camera->m_target = target;
    // Reads the size and angle set above. With x 100 and width 640 the centre is 420.
    camera->Build2DView(x + width / 2.0f, y + height / 2.0f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int id)
{
    const CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    const CCamera copy = *source;
    CCamera* camera = CreateCamera();
    camera->m_viewX = copy.m_viewX;
    camera->m_viewY = copy.m_viewY;
    camera->m_viewWidth = copy.m_viewWidth;
    camera->m_viewHeight = copy.m_viewHeight;
    camera->m_speedX = copy.m_speedX;
    camera->m_speedY = copy.m_speedY;
    camera->m_borderX = copy.m_borderX;
    camera->m_borderY = copy.m_borderY;
    camera->m_angle = copy.m_angle;
    camera->m_target = copy.m_target;
    camera->m_beginScript = copy.m_beginScript;
    camera->m_endScript = copy.m_endScript;
    camera->m_updateScript = copy.m_updateScript;
    // The setters rebuild the inverses and the product for the clone.
    camera->SetViewMat(copy.m_view);
    camera->SetProjMat(copy.m_projection);
    return camera;
}

int CCameraManager::FindIndex(int id)
{
    const int count = Count();
    // Tries the slot of the last hit first, with bounds checked because the list may have shrunk.
    if (m_lastFound >= 0 && m_lastFound < count && m_cameras[static_cast<size_t>(m_lastFound)]->m_id == id) return m_lastFound;
    for (int i = 0; i < count; ++i) {
        const int cameraId = m_cameras[static_cast<size_t>(i)]->m_id;
        if (cameraId > id) break;
        if (cameraId == id) {
            m_lastFound = i;
            return i;
        }
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int id)
{
    const int index = FindIndex(id);
    return index < 0 ? nullptr : m_cameras[static_cast<size_t>(index)].get();
}

int CCameraManager::DestroyCamera(int id)
{
    const int index = FindIndex(id);
    if (index < 0) return -1;
    // The erase below frees the camera, so the active pointer has to go first.
    if (m_active == m_cameras[static_cast<size_t>(index)].get()) m_active = nullptr;
    m_cameras.erase(m_cameras.begin() + index);
    m_lastFound = 0;
    return index;
}

const CCamera* CCameraManager::At(int index) const
{
    return index >= 0 && index < Count() ? m_cameras[static_cast<size_t>(index)].get() : nullptr;
}

void CCameraManager::ReplaceAll(std::vector<CCamera> cameras)
{
    m_cameras.clear();
    m_active = nullptr;
    m_lastFound = 0;
    for (CCamera& camera : cameras) {
        // Matrices and inverses are taken as given. FindIndex stops at the first larger id, so the
        // finished list has to ascend.
        if (camera.m_id == -1) camera.m_id = m_nextId++;
        m_cameras.push_back(std::make_unique<CCamera>(camera));
    }
}

void CCameraManager::SetActiveCamera(int id)
{
    if (id == -1) {
        m_active = nullptr;
        return;
    }
    if (CCamera* camera = GetCamera(id)) m_active = camera;
}

CCameraManager& Camera_Manager()
{
    // Never destroyed: rooms that outlive static destruction still give
    // their cameras back.
    static CCameraManager& manager = *new CCameraManager;
    return manager;
}

int g_DefaultCameraId = -1;

void Camera_CreateDefault() { g_DefaultCameraId = Camera_Manager().CreateCamera()->m_id; }

bool Camera_InvViewProj(int id, Matrix44& out)
{
    const CCamera* camera = Camera_Manager().GetCamera(id);
    // On failure out keeps its former value.
    if (camera == nullptr) return false;
    out = camera->m_invViewProjection;
    return true;
}

bool Camera_ViewProj(int id, Matrix44& out)
{
    const CCamera* camera = Camera_Manager().GetCamera(id);
    if (camera == nullptr) return false;
    out = camera->m_viewProjection;
    return true;
}
