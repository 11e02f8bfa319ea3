// DXGI desktop duplication with the reduction on the graphics card.

#include "host/os/windows/screen_source_dxgi.h"

#include "host/os/windows/com_release.h"
#include "host/os/windows/win_text.h"

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>

namespace lumavex::os::win {

namespace {

// Duplicates one display's desktop through DXGI, shrinks it on the graphics card and gives the CPU
// the small image. open() picks an output and starts the duplication; each round then calls
// acquire(), ensureTextures() and readReduced() in that order, and the shared Session carries the
// frame, the mip texture and the staging texture from one to the next. listOutputs() walks the
// same outputs for their names and sizes. COM references are counted by hand, so each path has to
// release what it took.
struct Found {
    IDXGIAdapter1* adapter = nullptr;
    IDXGIOutput* output = nullptr;
};

// Walks every attached output; `visit` answers true to keep the output (its
// adapter and output are then kept referenced in `found`).
template<typename Visit>
void walkOutputs(IDXGIFactory1* factory, Visit visit)
{
    IDXGIAdapter1* adapter = nullptr;
    for (UINT a = 0; factory->EnumAdapters1(a, &adapter) == S_OK; ++a) {
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; adapter->EnumOutputs(o, &output) == S_OK; ++o) {
            DXGI_OUTPUT_DESC desc{};
            if (output->GetDesc(&desc) == S_OK && desc.AttachedToDesktop)
                visit(adapter, output, desc);
            // Drops the walk's own reference before the next output overwrites the pointer; a
            // visitor that needs the output longer must add its own, as keep() does.
            comRelease(output);
        }
        comRelease(adapter);
    }
}

bool isPrimary(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    return GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY);
}

void keep(Found& slot, IDXGIAdapter1* adapter, IDXGIOutput* output)
{
    // The first output offered wins. Returning before AddRef keeps the counts even, since drop()
    // releases one reference per pointer.
    if (slot.output)
        return;
    adapter->AddRef();
    output->AddRef();
    slot.adapter = adapter;
    slot.output = output;
}

void drop(Found& slot)
{
    comRelease(slot.output);
    comRelease(slot.adapter);
}

} // namespace

std::vector<DxgiOutput> listOutputs()
{
    std::vector<DxgiOutput> outputs;
    IDXGIFactory1* factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))))
        return outputs;
    walkOutputs(factory, [&](IDXGIAdapter1*, IDXGIOutput*, const DXGI_OUTPUT_DESC& desc) {
        // Desktop coordinates span all displays, so the size is a difference: from x = 1920 to
        // 4480 is 2560 wide.
        const RECT& r = desc.DesktopCoordinates;
        outputs.push_back(
            {toUtf8(desc.DeviceName), int(r.right - r.left), int(r.bottom - r.top), isPrimary(desc.Monitor)});
    });
    comRelease(factory);
    return outputs;
}

struct DxgiDuplication::Session {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGIOutputDuplication* duplication = nullptr;
    ID3D11Texture2D* mipTexture = nullptr;
    ID3D11ShaderResourceView* mipView = nullptr;
    ID3D11Texture2D* staging = nullptr;
    ID3D11Texture2D* frame = nullptr; // the held desktop image
    // Tracked apart from `frame`, because an acquired frame must be given back even when it yields
    // no texture.
    bool frameHeld = false;
    bool mapped = false;
    int srcWidth = 0;
    int srcHeight = 0;
    int level = 0;
    int outWidth = 0;
    int outHeight = 0;
    int rotation = 0;

    void releaseFrame()
    {
        comRelease(frame);
        if (frameHeld) {
            duplication->ReleaseFrame();
            frameHeld = false;
        }
    }
    void unmap()
    {
        if (mapped) {
            context->Unmap(staging, 0);
            mapped = false;
        }
    }
    void releaseTextures()
    {
        // Unmapping needs the staging texture, so it comes before the releases.
        unmap();
        comRelease(staging);
        comRelease(mipView);
        comRelease(mipTexture);
        // No real desktop is 0 × 0, so the next ensureTextures() builds anew.
        srcWidth = srcHeight = 0;
    }
    void close()
    {
        // The frame goes back while the duplication exists, and the textures are unmapped while
        // the context does. Null members are skipped, so closing twice does no harm.
        if (duplication)
            releaseFrame();
        releaseTextures();
        comRelease(duplication);
        comRelease(context);
        comRelease(device);
        rotation = 0;
    }
};

DxgiDuplication::DxgiDuplication() : s(std::make_unique<Session>()) {}

DxgiDuplication::~DxgiDuplication()
{
    // Session has no destructor to release its COM pointers, so this call must.
    s->close();
}

void DxgiDuplication::close()
{
    s->close();
}

bool DxgiDuplication::isOpen() const
{
    return s->duplication != nullptr;
}

int DxgiDuplication::rotation() const
{
    return s->rotation;
}

std::string DxgiDuplication::open(const std::string& id)
{
    s->close();
    IDXGIFactory1* factory = nullptr;
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))))
        return "no_graphics";
    Found first, primary, named;
    walkOutputs(factory, [&](IDXGIAdapter1* adapter, IDXGIOutput* output, const DXGI_OUTPUT_DESC& desc) {
        // One output may fill several slots. Each slot holds its own references, which is why all
        // three are dropped separately below.
        keep(first, adapter, output);
        if (isPrimary(desc.Monitor))
            keep(primary, adapter, output);
        if (!id.empty() && toUtf8(desc.DeviceName) == id)
            keep(named, adapter, output);
    });
    comRelease(factory);
    Found* chosen = named.output ? &named : primary.output ? &primary : first.output ? &first : nullptr;
    std::string result;
    IDXGIOutput1* output1 = nullptr;
    // Each step runs only when the ones before it succeeded. The device is made on the chosen
    // output's own adapter, as duplication requires, and Direct3D accepts an explicit adapter only
    // with the UNKNOWN driver type.
    if (!chosen) {
        result = "no_screen";
    } else if (FAILED(D3D11CreateDevice(chosen->adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                        D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION, &s->device,
                                        nullptr, &s->context))) {
        result = "no_graphics";
    } else if (FAILED(chosen->output->QueryInterface(__uuidof(IDXGIOutput1), reinterpret_cast<void**>(&output1)))) {
        result = "no_screen";
    } else if (const HRESULT hr = output1->DuplicateOutput(s->device, &s->duplication); FAILED(hr)) {
        result = hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE ? "busy" : "no_duplication";
        s->duplication = nullptr;
    } else {
        DXGI_OUTDUPL_DESC desc{};
        s->duplication->GetDesc(&desc);
        switch (desc.Rotation) {
        case DXGI_MODE_ROTATION_ROTATE90: s->rotation = 90; break;
        case DXGI_MODE_ROTATION_ROTATE180: s->rotation = 180; break;
        case DXGI_MODE_ROTATION_ROTATE270: s->rotation = 270; break;
        default: s->rotation = 0; break;
        }
    }
    comRelease(output1);
    drop(first);
    drop(primary);
    drop(named);
    // The device may already exist when a later step fails; closing drops it, so a failed open
    // leaves no half-made session.
    if (!result.empty())
        s->close();
    return result;
}

DxgiDuplication::Next DxgiDuplication::acquire(std::chrono::milliseconds timeout, int& width, int& height)
{
    if (!s->duplication)
        return Next::Lost;
    // DXGI hands out no new frame while the last one is held. Unmapping also ends the life of the
    // pixels that readReduced() gave out.
    s->unmap();
    s->releaseFrame();
    DXGI_OUTDUPL_FRAME_INFO info{};
    IDXGIResource* resource = nullptr;
    const HRESULT hr = s->duplication->AcquireNextFrame(static_cast<UINT>(timeout.count()), &info, &resource);
    if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
        comRelease(resource);
        return Next::TimedOut;
    }
    // Losing access, as after a display mode change, ends here. The session is not closed, so
    // isOpen() stays true until close() or open() is called.
    if (FAILED(hr)) {
        comRelease(resource);
        return Next::Lost;
    }
    s->frameHeld = true;
    ID3D11Texture2D* texture = nullptr;
    const bool isTexture =
        resource && SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)));
    comRelease(resource);
    // A present time of zero means that only the mouse pointer changed: the frame goes back at
    // once, and `width` and `height` are not written.
    if (!isTexture || info.LastPresentTime.QuadPart == 0) {
        comRelease(texture);
        s->releaseFrame();
        return Next::Unchanged;
    }
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    // The session takes over the reference from QueryInterface; releaseFrame() drops it.
    s->frame = texture;
    width = static_cast<int>(desc.Width);
    height = static_cast<int>(desc.Height);
    return Next::Changed;
}

bool DxgiDuplication::ensureTextures(int width, int height, int level)
{
    if (!s->device)
        return false;
    if (!s->mipTexture || width != s->srcWidth || height != s->srcHeight || level != s->level) {
        s->releaseTextures();
        D3D11_TEXTURE2D_DESC mip{};
        mip.Width = static_cast<UINT>(width);
        mip.Height = static_cast<UINT>(height);
        // Level 0 counts too: 1920 × 1080 with level 3 makes four levels, and the staging texture
        // gets the last one, 240 × 135.
        mip.MipLevels = static_cast<UINT>(level + 1);
        mip.ArraySize = 1;
        mip.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        mip.SampleDesc.Count = 1;
        mip.Usage = D3D11_USAGE_DEFAULT;
        // Generating mips requires both bindings, as the card reads one level and draws the next.
        mip.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        mip.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
        D3D11_TEXTURE2D_DESC staging = mip;
        staging.Width = static_cast<UINT>(width >> level);
        staging.Height = static_cast<UINT>(height >> level);
        staging.MipLevels = 1;
        staging.Usage = D3D11_USAGE_STAGING;
        // A staging texture cannot be bound or generate mips, so the flags copied from `mip` must
        // be cleared.
        staging.BindFlags = 0;
        staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        staging.MiscFlags = 0;
        if (FAILED(s->device->CreateTexture2D(&mip, nullptr, &s->mipTexture))
            || FAILED(s->device->CreateShaderResourceView(s->mipTexture, nullptr, &s->mipView))
            || FAILED(s->device->CreateTexture2D(&staging, nullptr, &s->staging))) {
            s->releaseTextures();
            s->releaseFrame();
            return false;
        }
        s->srcWidth = width;
        s->srcHeight = height;
        s->level = level;
        s->outWidth = width >> level;
        s->outHeight = height >> level;
    }
    // Without a held frame, level 0 keeps the content it had.
    if (s->frame)
        s->context->CopySubresourceRegion(s->mipTexture, 0, 0, 0, 0, s->frame, 0, nullptr);
    // The copy no longer needs the desktop image, so it goes back now rather than at the next
    // acquire().
    s->releaseFrame();
    return true;
}

bool DxgiDuplication::readReduced(const std::uint8_t*& data, int& width, int& height, int& stride)
{
    if (!s->mipView || !s->staging)
        return false;
    // The staging texture must not be mapped while the card copies into it.
    s->unmap();
    s->context->GenerateMips(s->mipView);
    // With a single array slice, the subresource index is simply the mip level.
    s->context->CopySubresourceRegion(s->staging, 0, 0, 0, 0, s->mipTexture, static_cast<UINT>(s->level), nullptr);
    D3D11_MAPPED_SUBRESOURCE map{};
    // Map waits here until the card has finished the copy.
    if (FAILED(s->context->Map(s->staging, 0, D3D11_MAP_READ, 0, &map)))
        return false;
    s->mapped = true;
    data = static_cast<const std::uint8_t*>(map.pData);
    width = s->outWidth;
    height = s->outHeight;
    // Rows may be padded: 240 pixels take 960 bytes, but the pitch can be larger, so step by
    // `stride`.
    stride = static_cast<int>(map.RowPitch);
    return true;
}

} // namespace lumavex::os::win
