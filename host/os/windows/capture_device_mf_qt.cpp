// A Media Foundation source reader as the portable loop's capture device:
// every type is delivered as RGB32 (B, G, R, X) by the reader itself.

#include "host/os/windows/capture_device_mf_qt.h"

#include "host/os/windows/capture_device_mf.h"

namespace lumavex::os::mf {

namespace {

// Puts a Media Foundation reader behind the interface that the portable capture loop drives,
// translating strings, types and read results in both directions. nativeTypes() fills m_native and
// hands the loop a converted list in the same order; start() then searches m_native to turn the
// loop's choice back into the index the reader wants. So nativeTypes() has to run before start()
// is given a type.
class MfDevice final : public CaptureDevice {
public:
    QString open(const QString& link) override { return QString::fromStdString(m_device.open(link.toStdString())); }

    QList<CaptureType> nativeTypes() override
    {
        m_native = m_device.nativeTypes();
        QList<CaptureType> types;
        for (const win::MfNativeType& native : m_native) {
            CaptureType type;
            type.format = PixelFormat::Bgr32;
            type.width = int(native.width);
            type.height = int(native.height);
            // A zero denominator is no usable rate, so `rate` stays unset; indexOf() relies on
            // this to recognise the type again.
            if (native.rateDenominator != 0)
                type.rate = FrameRate{native.rateNumerator, native.rateDenominator};
            types << type;
        }
        return types;
    }

    QString start(const CaptureType* type) override
    {
        // No type at all and a type that is not found both reach the device as -1.
        return QString::fromStdString(m_device.start(type ? indexOf(*type) : -1));
    }

    Read next(std::chrono::milliseconds timeout, PictureView& view) override
    {
        win::MfCaptureDevice::Picture picture;
        switch (m_device.next(timeout, picture)) {
        case win::MfCaptureDevice::Read::Picture:
            // The view only borrows the picture's pixels: the pointer is passed on and nothing is
            // copied. On every other result the view stays untouched.
            view.format = PixelFormat::Bgr32;
            view.width = picture.width;
            view.height = picture.height;
            view.stride = picture.stride;
            view.data = picture.data;
            view.bytes = picture.bytes;
            return Read::Picture;
        case win::MfCaptureDevice::Read::Empty: return Read::Empty;
        case win::MfCaptureDevice::Read::TimedOut: return Read::TimedOut;
        case win::MfCaptureDevice::Read::Blocked: return Read::Blocked;
        case win::MfCaptureDevice::Read::Failed: break;
        }
        return Read::Failed;
    }

    void release() override { m_device.release(); }
    void flush() override { m_device.flush(); }
    void close() override { m_device.close(); }

private:
    // The native type the loop chose, by its size and rate (types that agree
    // in all three are alike for the choice).
    int indexOf(const CaptureType& type) const
    {
        for (std::size_t i = 0; i < m_native.size(); ++i) {
            const win::MfNativeType& n = m_native[i];
            // Rates are compared as fractions, not as values: 30/1 does not match 60/2. That
            // suffices because the loop's types were copied from this same list.
            const bool rateMatches = type.rate
                ? (n.rateNumerator == type.rate->numerator && n.rateDenominator == type.rate->denominator)
                : n.rateDenominator == 0;
            if (int(n.width) == type.width && int(n.height) == type.height && rateMatches)
                return int(i);
        }
        return -1;
    }

    win::MfCaptureDevice m_device;
    // The list from the latest nativeTypes() call; positions in it are the indices given to
    // start().
    std::vector<win::MfNativeType> m_native;
};

} // namespace

QList<CaptureDeviceEntry> listDevices()
{
    QList<CaptureDeviceEntry> devices;
    for (const win::MfDeviceEntry& entry : win::listCaptureDevices())
        devices << CaptureDeviceEntry{QString::fromStdString(entry.symbolicLink),
                                      QString::fromStdString(entry.friendlyName)};
    return devices;
}

std::unique_ptr<CaptureDevice> createDevice()
{
    return std::make_unique<MfDevice>();
}

} // namespace lumavex::os::mf
