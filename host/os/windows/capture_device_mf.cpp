// Media Foundation capture devices: the source reader runs asynchronously;
// its callback keeps only the newest sample and wakes the capture thread.

#include "host/os/windows/capture_device_mf.h"

#include "host/os/windows/com_release.h"
#include "host/os/windows/win_text.h"

#include <windows.h>

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace lumavex::os::win {

namespace {

// MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING: lets the reader scale
// and convert to RGB32 itself.
constexpr GUID kAdvancedVideoProcessing = {
    0x0f81da2c, 0xb537, 0x4672, {0xa8, 0xb2, 0xa6, 0x81, 0xb1, 0x73, 0x07, 0xa3}};
// The reader's constant for "the first video stream, whichever index it has"; the cast gives it
// the DWORD type its methods take.
constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
// Both the width asked for and the limit: a device that is no wider than this gets no scaling
// request.
constexpr std::uint32_t kScaledWidth = 240;

// The Media Foundation functions, bound once.
struct MfApi {
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* createAttributes)(IMFAttributes**, UINT32) = nullptr;
    HRESULT(WINAPI* createMediaType)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* enumDeviceSources)(IMFAttributes*, IMFActivate***, UINT32*) = nullptr;
    HRESULT(WINAPI* createDeviceSource)(IMFAttributes*, IMFMediaSource**) = nullptr;
    HRESULT(WINAPI* createReader)(IMFMediaSource*, IMFAttributes*, IMFSourceReader**) = nullptr;
    // True only when all seven pointers above are set. Callers test it before they call through
    // any of them, since a missing DLL or export leaves null here.
    bool ok = false;
};

template<typename F>
void bind(HMODULE module, const char* name, F& slot)
{
    // A module that failed to load gives null instead of a lookup: GetProcAddress with a null
    // module would search the program's own image.
    slot = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const MfApi& api()
{
    // The initializer of a local static runs once even when the UI thread and a capture thread
    // arrive together; afterwards the table is only read.
    static const MfApi bound = [] {
        MfApi a;
        if (!mediaFoundationAvailable())
            return a;
        // Kept loaded for the process's life.
        HMODULE plat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        HMODULE mf = LoadLibraryExW(L"mf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        HMODULE rw = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        bind(plat, "MFStartup", a.startup);
        bind(plat, "MFShutdown", a.shutdown);
        bind(plat, "MFCreateAttributes", a.createAttributes);
        bind(plat, "MFCreateMediaType", a.createMediaType);
        bind(mf, "MFEnumDeviceSources", a.enumDeviceSources);
        bind(mf, "MFCreateDeviceSource", a.createDeviceSource);
        bind(rw, "MFCreateSourceReaderFromMediaSource", a.createReader);
        // One missing export turns the whole table off, so there is no half-working state to
        // handle elsewhere.
        a.ok = a.startup && a.shutdown && a.createAttributes && a.createMediaType && a.enumDeviceSources
            && a.createDeviceSource && a.createReader;
        return a;
    }();
    return bound;
}

std::string attributeString(IMFAttributes* attributes, const GUID& key)
{
    WCHAR* text = nullptr;
    UINT32 length = 0;
    // The call allocates the text and hands it to the caller, so it is freed with CoTaskMemFree
    // once copied. A missing attribute gives "", which listCaptureDevices() reads as "no link" or
    // "no name".
    if (FAILED(attributes->GetAllocatedString(key, &text, &length)))
        return {};
    std::string out = toUtf8(text);
    CoTaskMemFree(text);
    return out;
}

// Splits a 64-bit attribute that packs two 32-bit numbers, as frame size and frame rate do. A 640
// × 480 size is stored as (640 << 32) | 480, giving high = 640 and low = 480. On failure both
// outputs keep what they held, so callers set them to 0 beforehand.
bool readPair(IMFAttributes* attributes, const GUID& key, std::uint32_t& high, std::uint32_t& low)
{
    UINT64 packed = 0;
    if (FAILED(attributes->GetUINT64(key, &packed)))
        return false;
    high = static_cast<std::uint32_t>(packed >> 32);
    low = static_cast<std::uint32_t>(packed & 0xFFFFFFFFu);
    return true;
}

// Runs on Media Foundation's threads while next() and flush() wait on its two events. Its lifetime
// is by reference count alone: the destructor is private, and the reader may hold a reference of
// its own.
class ReadCallback final : public IMFSourceReaderCallback {
public:
    ReadCallback()
        : sampleEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          flushEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReaderCallback)) {
            *out = static_cast<IMFSourceReaderCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refCount); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The new count is kept in a local because the object, and refCount with it, may be gone
        // by the return.
        const long left = --refCount;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP OnReadSample(HRESULT hr, DWORD, DWORD flags, LONGLONG, IMFSample* given) override
    {
        {
            std::lock_guard lock(mutex);
            status = hr;
            streamFlags = flags;
            // The sample is lent for the duration of this call, so keeping it takes a reference,
            // and the one it replaces is dropped. A null sample also replaces the old one. When
            // both are the same object, the reference already held is enough.
            if (given != sample) {
                if (given)
                    given->AddRef();
                comRelease(sample);
                sample = given;
            }
        }
        // Signalled after the lock is given up, so the woken thread does not run straight into a
        // held mutex in take(). Status, flags and sample are already stored by then.
        SetEvent(sampleEvent);
        return S_OK;
    }
    STDMETHODIMP OnFlush(DWORD) override
    {
        SetEvent(flushEvent);
        return S_OK;
    }
    STDMETHODIMP OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

    // Takes the last completion; the callback then keeps no sample.
    IMFSample* take(HRESULT& hr, DWORD& flags)
    {
        std::lock_guard lock(mutex);
        hr = status;
        flags = streamFlags;
        // The reference moves to the caller without AddRef: clearing the member is what keeps it
        // from being released twice. next() stores it in the state and release() gives it up.
        IMFSample* taken = sample;
        sample = nullptr;
        return taken;
    }

    const HANDLE sampleEvent;
    const HANDLE flushEvent;

private:
    ~ReadCallback()
    {
        CloseHandle(sampleEvent);
        CloseHandle(flushEvent);
        comRelease(sample);
    }

    // Starts at 1 for the creator: open() keeps that reference in the state and close() releases
    // it.
    std::atomic<long> refCount{1};
    std::mutex mutex;
    HRESULT status = S_OK;
    DWORD streamFlags = 0;
    IMFSample* sample = nullptr;
};

} // namespace

bool mediaFoundationAvailable()
{
    static const bool available = [] {
        for (const wchar_t* name : {L"mfplat.dll", L"mf.dll", L"mfreadwrite.dll"}) {
            HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (!module)
                return false;
            // This only tests that the DLLs load, so each load is undone at once; api() loads them
            // again and keeps them.
            FreeLibrary(module);
        }
        return true;
    }();
    return available;
}

std::vector<MfDeviceEntry> listCaptureDevices()
{
    std::vector<MfDeviceEntry> devices;
    const MfApi& mf = api();
    if (!mf.ok)
        return devices;
    // The result is kept because only a successful call may be paired with CoUninitialize. S_FALSE
    // (already initialized on this thread) counts as success and needs its pair; a thread already
    // in the other apartment model gives a failure, and the listing is tried all the same.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(mf.startup(MF_VERSION, MFSTARTUP_LITE))) {
        IMFAttributes* attributes = nullptr;
        IMFActivate** found = nullptr;
        UINT32 count = 0;
        if (SUCCEEDED(mf.createAttributes(&attributes, 1))
            && SUCCEEDED(
                attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID))
            && SUCCEEDED(mf.enumDeviceSources(attributes, &found, &count))) {
            for (UINT32 i = 0; i < count; ++i) {
                std::string link = attributeString(found[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
                // A device without a symbolic link is left out, since open() finds a device by its
                // link; a missing friendly name just stays "".
                if (!link.empty())
                    devices.push_back(
                        {std::move(link), attributeString(found[i], MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME)});
                found[i]->Release();
            }
            // The array and its entries are owned separately: each activation object is released
            // in the loop, then the array itself is freed.
            CoTaskMemFree(found);
        }
        comRelease(attributes);
        mf.shutdown();
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return devices;
}

void requestedSize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth, std::uint32_t& outHeight)
{
    // 0 × 0 is set first and stays for small devices and for a size that is not known, which
    // start() passes as 0 × 0.
    outWidth = outHeight = 0;
    if (width <= kScaledWidth || height == 0)
        return;
    outWidth = kScaledWidth;
    // The division rounds down, then an odd height goes up to the next even one: 640 × 480 gives
    // 180, which stays 180, while 1280 × 720 gives 135, which becomes 136.
    outHeight = ((height * kScaledWidth / width) + 1) & ~1u;
}

namespace {

// Wine's mf.dll has MFCreateDeviceSource as a stub that ends the process
// when it is called (and wine lists no capture devices): there, no device is
// opened.
bool deviceSourceUsable()
{
    static const bool usable = !GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version");
    return usable;
}

} // namespace

bool placeInBuffer(const std::uint8_t* start, std::size_t length, const std::uint8_t* scan0, long pitch,
                   std::uint32_t height, const std::uint8_t*& data, std::size_t& bytes)
{
    data = nullptr;
    bytes = 0;
    if (!start || !scan0 || height == 0 || pitch == 0)
        return false;
    // The rows in memory order: a bottom-up picture begins height - 1 rows
    // before its top row. Compared as offsets, never as pointers made
    // outside the buffer.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(scan0);
    // The distance from the first row in memory to the last. For 180 rows with a pitch of -960 it
    // is 179 * 960 = 171840.
    const std::uintptr_t back = std::uintptr_t(height - 1) * std::uintptr_t(std::labs(pitch));
    if (top < begin)
        return false;
    std::uintptr_t first = top - begin;
    // Bottom-up: step back from the top row to the lowest address. With the 171840 above and the
    // top row 171840 bytes into a 172800-byte buffer, first becomes 0 and all 172800 bytes count.
    // A top row nearer the start than that would put the first row before the buffer, hence the
    // check ahead of the unsigned subtraction.
    if (pitch < 0) {
        if (first < back)
            return false;
        first -= back;
    }
    if (first >= length)
        return false;
    data = start + first;
    bytes = length - first;
    return true;
}

struct MfCaptureDevice::State {
    // Kept so that the destructor undoes CoInitializeEx only when it succeeded.
    HRESULT com = E_FAIL;
    bool started = false;
    ReadCallback* callback = nullptr;
    IMFMediaSource* source = nullptr;
    IMFSourceReader* reader = nullptr;
    // A ReadSample request is out and its completion has not been taken yet. It survives a
    // timeout, so the next call waits for the same request instead of making a second one.
    bool pending = false;
    IMFSample* sample = nullptr;
    IMFMediaBuffer* buffer = nullptr;
    IMF2DBuffer2* buffer2d = nullptr;
    // Which lock holds the buffer: only a lock that succeeded is undone.
    bool locked2d = false;
    bool locked = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    INT32 defaultStride = 0;
    bool hasStride = false;
};

MfCaptureDevice::MfCaptureDevice() : s(std::make_unique<State>())
{
    // COM is set up per thread, so the object has to be destroyed on the thread that created it:
    // the destructor's CoUninitialize acts on the calling thread.
    s->com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    s->started = api().ok && SUCCEEDED(api().startup(MF_VERSION, MFSTARTUP_LITE));
}

MfCaptureDevice::~MfCaptureDevice()
{
    // The reader, source and samples must go before Media Foundation and COM are shut down, as
    // they belong to both.
    close();
    if (s->started)
        api().shutdown();
    if (SUCCEEDED(s->com))
        CoUninitialize();
}

std::string MfCaptureDevice::open(const std::string& link)
{
    close();
    if (!s->started || !deviceSourceUsable())
        return "no_capture";
    const MfApi& mf = api();
    // Opened as asked: the open's own failure tells a device that is not
    // there ("no_capture") from one the system keeps from this program
    // ("camera_blocked"), which the device list cannot.
    s->callback = new ReadCallback;
    IMFAttributes* device = nullptr;
    if (FAILED(mf.createAttributes(&device, 2)))
        return "no_capture";
    const std::wstring wideLink = fromUtf8(link);
    device->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    device->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK, wideLink.c_str());
    const HRESULT made = mf.createDeviceSource(device, &s->source);
    comRelease(device);
    if (FAILED(made)) {
        s->source = nullptr;
        return made == E_ACCESSDENIED ? "camera_blocked" : "no_capture";
    }
    IMFAttributes* readerAttributes = nullptr;
    // The callback attribute is what makes the reader asynchronous: ReadSample then returns at
    // once and its result arrives in OnReadSample. Without it next() would wait for an event that
    // nothing sets, so a failure here ends the open.
    if (FAILED(mf.createAttributes(&readerAttributes, 2))
        || FAILED(readerAttributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK, s->callback))) {
        comRelease(readerAttributes);
        close();
        return "no_capture";
    }
    readerAttributes->SetUINT32(kAdvancedVideoProcessing, 1);
    const HRESULT opened = mf.createReader(s->source, readerAttributes, &s->reader);
    comRelease(readerAttributes);
    if (FAILED(opened)) {
        s->reader = nullptr;
        close();
        return opened == E_ACCESSDENIED ? "camera_blocked" : "no_capture";
    }
    // Everything is deselected first, then the video stream alone is turned on, so a camera's
    // other streams, such as sound, deliver nothing.
    s->reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    s->reader->SetStreamSelection(kVideoStream, TRUE);
    return {};
}

std::vector<MfNativeType> MfCaptureDevice::nativeTypes()
{
    std::vector<MfNativeType> types;
    if (!s->reader)
        return types;
    IMFMediaType* type = nullptr;
    // The loop ends when the reader has no type at index i. An entry is added even when its size
    // or rate cannot be read, because the position in the list is the index that start() takes.
    for (DWORD i = 0; SUCCEEDED(s->reader->GetNativeMediaType(kVideoStream, i, &type)); ++i) {
        MfNativeType entry;
        readPair(type, MF_MT_FRAME_SIZE, entry.width, entry.height);
        readPair(type, MF_MT_FRAME_RATE, entry.rateNumerator, entry.rateDenominator);
        types.push_back(entry);
        comRelease(type);
    }
    return types;
}

std::string MfCaptureDevice::start(int index)
{
    if (!s->reader)
        return "no_capture";
    std::uint32_t width = 0, height = 0;
    IMFMediaType* native = nullptr;
    // With -1, or an index the device does not have, the size stays 0 × 0, so no scaling is asked
    // for below and RGB32 is requested at the reader's own size.
    if (index >= 0 && SUCCEEDED(s->reader->GetNativeMediaType(kVideoStream, static_cast<DWORD>(index), &native))) {
        s->reader->SetCurrentMediaType(kVideoStream, nullptr, native);
        if (!readPair(native, MF_MT_FRAME_SIZE, width, height))
            width = height = 0;
        comRelease(native);
    }
    IMFMediaType* output = nullptr;
    if (FAILED(api().createMediaType(&output)))
        return "no_capture";
    output->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    output->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32);
    std::uint32_t scaledWidth = 0, scaledHeight = 0;
    requestedSize(width, height, scaledWidth, scaledHeight);
    bool set = false;
    if (scaledWidth != 0) {
        // First try: RGB32 at the reduced size, for example 240 × 136 for a 1280 × 720 type. If
        // the reader refuses, the size is taken out again and the same type is offered without
        // one. next() reads the size really in use, so either outcome works there.
        output->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(scaledWidth) << 32) | scaledHeight);
        set = SUCCEEDED(s->reader->SetCurrentMediaType(kVideoStream, nullptr, output));
        if (!set)
            output->DeleteItem(MF_MT_FRAME_SIZE);
    }
    if (!set)
        set = SUCCEEDED(s->reader->SetCurrentMediaType(kVideoStream, nullptr, output));
    comRelease(output);
    return set ? std::string() : std::string("capture_format");
}

MfCaptureDevice::Read MfCaptureDevice::next(std::chrono::milliseconds timeout, Picture& picture)
{
    if (!s->reader)
        return Read::Failed;
    // Unlocks and frees the previous picture, so its data pointer ends here at the latest.
    release();
    if (!s->pending) {
        // In asynchronous mode the four output pointers have to be null; status, flags and sample
        // come through the callback.
        const HRESULT asked = s->reader->ReadSample(kVideoStream, 0, nullptr, nullptr, nullptr, nullptr);
        if (FAILED(asked))
            return asked == E_ACCESSDENIED ? Read::Blocked : Read::Failed;
        s->pending = true;
    }
    // On a timeout pending stays true, and a frame that arrives late is picked up by the next
    // call.
    if (WaitForSingleObject(s->callback->sampleEvent, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return Read::TimedOut;
    s->pending = false;
    HRESULT status = S_OK;
    DWORD flags = 0;
    s->sample = s->callback->take(status, flags);
    if (FAILED(status) || (flags & (MF_SOURCE_READERF_ERROR | MF_SOURCE_READERF_ENDOFSTREAM))) {
        release();
        return status == E_ACCESSDENIED ? Read::Blocked : Read::Failed;
    }
    // A completion can succeed without a sample, for instance at a gap in the stream. Nothing is
    // pending any more, so the next call asks anew.
    if (!s->sample)
        return Read::Empty;

    // From here on a sample came: one that cannot be read is a picture
    // without data, which moves the pacing on and shows nothing.
    IMFMediaType* current = nullptr;
    // Asked again for each sample, because size and stride can change while the device streams.
    if (FAILED(s->reader->GetCurrentMediaType(kVideoStream, &current))) {
        release();
        return Read::Picture;
    }
    std::uint32_t width = 0, height = 0;
    const bool sized = readPair(current, MF_MT_FRAME_SIZE, width, height) && width != 0 && height != 0;
    UINT32 stride = 0;
    s->hasStride = SUCCEEDED(current->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride));
    // The attribute is stored unsigned but means a signed number: 0xFFFFFC40 is -960, that is,
    // bottom-up rows of 960 bytes.
    s->defaultStride = static_cast<INT32>(stride);
    comRelease(current);
    if (!sized || FAILED(s->sample->ConvertToContiguousBuffer(&s->buffer))) {
        release();
        return Read::Picture;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // The 2D lock tells where the buffer begins and how long it is, so the
    // picture is never read past it.
    BYTE* scan0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(s->buffer->QueryInterface(__uuidof(IMF2DBuffer2), reinterpret_cast<void**>(&s->buffer2d)))) {
        s->locked2d = SUCCEEDED(s->buffer2d->Lock2DSize(MF2DBuffer_LockFlags_Read, &scan0, &pitch, &start, &length));
        if (s->locked2d) {
            const std::uint8_t* data = nullptr;
            std::size_t bytes = 0;
            if (placeInBuffer(start, length, scan0, pitch, height, data, bytes)) {
                picture.stride = static_cast<int>(pitch);
                picture.data = data;
                picture.bytes = bytes;
            }
            // The lock stays held on return because picture.data points into the locked buffer;
            // release() undoes it.
            return Read::Picture;
        }
        // The buffer has the 2D interface but would not lock through it, so the plain lock below
        // is tried.
        comRelease(s->buffer2d);
    }
    BYTE* data = nullptr;
    s->locked = SUCCEEDED(s->buffer->Lock(&data, nullptr, &length));
    if (!s->locked) {
        release();
        picture = Picture{};
        return Read::Picture;
    }
    // A plain lock tells no pitch, so the type's default stride is used, or else 4 bytes per pixel
    // without padding: 240 pixels make 960 bytes.
    picture.stride = s->hasStride ? s->defaultStride : static_cast<int>(width * 4);
    picture.data = data;
    picture.bytes = length;
    return Read::Picture;
}

void MfCaptureDevice::release()
{
    // Each lock is undone through the interface that took it, and before that interface is
    // released. Clearing both flags afterwards lets release() run again without a second unlock.
    if (s->locked2d)
        s->buffer2d->Unlock2D();
    if (s->locked)
        s->buffer->Unlock();
    s->locked2d = s->locked = false;
    comRelease(s->buffer2d);
    comRelease(s->buffer);
    comRelease(s->sample);
}

void MfCaptureDevice::flush()
{
    release();
    // Flush is asynchronous too: OnFlush signals its end. With no read pending there is nothing to
    // cancel and no wait.
    if (s->reader && s->pending && SUCCEEDED(s->reader->Flush(kVideoStream)))
        WaitForSingleObject(s->callback->flushEvent, 500);
    s->pending = false;
}

void MfCaptureDevice::close()
{
    release();
    comRelease(s->reader);
    if (s->source) {
        // A media source has to be shut down explicitly; giving up the reference alone does not do
        // it. The reader that uses the source is released before this.
        s->source->Shutdown();
        comRelease(s->source);
    }
    comRelease(s->callback);
    s->pending = false;
}

} // namespace lumavex::os::win
