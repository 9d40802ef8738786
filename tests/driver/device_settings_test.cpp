/*
 * Checks how GetDIScanDeviceSettings turns a device name into settings, an I/O name and, for a
 * network device, an address. A test plants an instance in the registry through DriverTest's
 * helpers, calls Read and compares the result. Reading can also rewrite PortID, so the registry is
 * checked again after the call and instances are removed between cases. Store lookups go through
 * COM: ScopedNetDeviceStore has to be registered before Read, and serves either the component over
 * the device table or the chain of AddresslessSource, AddresslessStore and AddresslessDevice.
 */
#include "driver/device_settings_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#endif

#include "platform/com_class_table.h"
#include "platform/com_object.h"
#include "platform/net_device_store.h"
#include "platform/net_device_table.h"
#include "tests/driver/driver_fixture.h"

namespace {

#ifndef _WIN32
// Makes a file immutable while it lives, as far as the file system and the
// account allow: the machine's registry then refuses every write, as it does
// to a user without the right to change the class key.
class ImmutableFile {
public:
    // The flag calls need just a descriptor, so read-only access is enough. It stays open for the
    // object's life because the destructor clears the flag through it.
    explicit ImmutableFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        int flags = 0;
        // Each step runs only if the one before succeeded, so any failure leaves made_ false. The
        // comma expression adds the immutable bit to the flags just read, which keeps the file's
        // other attributes.
        made_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
                (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
    }
    ~ImmutableFile()
    {
        int flags = 0;
        // The flag is taken off only if this object set it, and the flags are read afresh so that
        // just this one bit changes. An immutable file can be neither written nor deleted, so
        // leaving the bit on would block later registry writes and the removal of the test's
        // folder.
        if (made_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would clear the flag while the other object still counts on it, and would close the
    // same descriptor twice.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool made() const { return made_; }

private:
    int fd_;
    bool made_ = false;
};

#endif

// A network device store that finds every device but tells no address for
// it that the driver may use: a failed get_Address (a null `address`), an
// empty text, or one that the code page cannot show as it is.
class AddresslessDevice : public ComObject<INetDevice> {
public:
    explicit AddresslessDevice(const char16_t* address) : ComObject(IID_INetDevice), address_(address) {}
    HRESULT get_Address(BSTR* address) override
    {
        *address = address_ ? SysAllocString(reinterpret_cast<const OLECHAR*>(address_)) : nullptr;
        // Null and empty differ here: nullptr gives E_FAIL and a null BSTR, while u"" gives S_OK
        // and a text of length zero.
        return address_ ? S_OK : E_FAIL;
    }

private:
    // The pointer is borrowed, not copied, here and in the store and source that pass it down, so
    // the text must outlive all three. The cases use string literals, which do.
    const char16_t* address_;
};

class AddresslessStore : public ComObject<INetDeviceStore> {
public:
    explicit AddresslessStore(const char16_t* address) : ComObject(IID_INetDeviceStore), address_(address) {}
    // The seven search texts are ignored, so the lookup succeeds whatever GUID or MAC is asked
    // for, and the outcome depends on get_Address alone.
    HRESULT Find(BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, BSTR, IUnknown** device) override
    {
        return CreateAndQuery<AddresslessDevice>(IID_IUnknown, reinterpret_cast<void**>(device), address_);
    }

private:
    const char16_t* address_;
};

// Head of the chain: the class factory makes this source, GetStore makes a store and Find makes a
// device, each a new object given the same address pointer.
class AddresslessSource : public ComObject<INetDeviceStoreSource> {
public:
    explicit AddresslessSource(const char16_t* address) : ComObject(IID_INetDeviceStoreSource), address_(address) {}
    HRESULT GetStore(IUnknown** store) override
    {
        return CreateAndQuery<AddresslessStore>(IID_IUnknown, reinterpret_cast<void**>(store), address_);
    }

private:
    const char16_t* address_;
};

// The network device store's class served by `create` while the object
// lives: over the store built into the COM runtime on Linux, in place of the
// registered server on Windows.
class ScopedNetDeviceStore {
public:
    using Create = std::function<HRESULT(REFIID riid, void** ppv)>;

    explicit ScopedNetDeviceStore(Create create)
    {
        IUnknown* factory = nullptr;
        // The factory comes back with a reference held by this constructor. Registration takes the
        // runtime's own, so the Release below leaves the factory alive until the class is revoked.
        ComObject<IClassFactory>::CreateAndQuery<Factory>(IID_IUnknown, reinterpret_cast<void**>(&factory),
                                                          std::move(create));
        // REGCLS_MULTIPLEUSE lets one registration serve repeated creations, which
        // NetworkAddresses needs as it reads once per case under a single store.
        CoRegisterClassObject(CLSID_NetDeviceStoreComponent, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &cookie_);
        factory->Release();
    }
    ~ScopedNetDeviceStore() { CoRevokeClassObject(cookie_); }
    ScopedNetDeviceStore(const ScopedNetDeviceStore&) = delete;
    ScopedNetDeviceStore& operator=(const ScopedNetDeviceStore&) = delete;

private:
    class Factory : public ComObject<IClassFactory> {
    public:
        explicit Factory(Create create) : ComObject(IID_IClassFactory), create_(std::move(create)) {}
        // The given function decides both the object and the HRESULT, so a test changes the whole
        // store by passing another function.
        HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return create_(riid, ppv); }
        HRESULT LockServer(BOOL) override { return S_OK; }

    private:
        Create create_;
    };

    DWORD cookie_ = 0;
};

class DeviceSettingsTest : public DriverTest {
protected:
    // A network device of instance `name` with model "M1".
    void NetworkDevice(const char* name, const char* id)
    {
        // The network tests ask for "NET1", which this text does not begin with, so the device is
        // found by its NetworkDeviceID, "NET1-serial".
        SetText(HKEY_LOCAL_MACHINE, Instance(name), "CreateFileName", "unused");
        SetDword(HKEY_LOCAL_MACHINE, Data(name), "MovraIOType", 5);
        SetText(HKEY_LOCAL_MACHINE, Data(name), "NetworkDeviceID", id);
        SetText(HKEY_LOCAL_MACHINE, Data(name), "ModelString", "M1");
        SetText(HKEY_LOCAL_MACHINE, Data(name), "PortNumber", "9100");
    }
    // The per-user settings of instance `name` with model "M1".
    std::string UserKey(const char* vendor = "Corbrant", const char* name = "0001")
    {
        // The subkey joins the instance name and the model, so "_M1" must stay equal to the
        // ModelString that NetworkDevice writes.
        return std::string("Software\\") + vendor + "\\Lumavex\\Rivelle Settings\\" + InstanceName(name) + "_M1";
    }
    DeviceSettingsResult Read(const char* name) { return GetDIScanDeviceSettings(log_, name); }

    CLog log_;
};

TEST_F(DeviceSettingsTest, AUsbDeviceMatchesByAnyPrefixOfItsName)
{
    // The asked name \\.\USBSCAN1 is, ignoring case, a prefix of both Usbscan10 and Usbscan1.
    // Instance 0000 therefore wins by order although 0001 matches in full.
    SetText(HKEY_LOCAL_MACHINE, Instance("0000"), "CreateFileName", "\\\\.\\Usbscan10");
    SetText(HKEY_LOCAL_MACHINE, Instance("0001"), "CreateFileName", "\\\\.\\Usbscan1");
    SetDword(HKEY_LOCAL_MACHINE, Data("0001"), "MaskADF", 1);
    SetDword(HKEY_LOCAL_MACHINE, Data("0001"), "ImgLog", 1);
    SetDword(HKEY_LOCAL_MACHINE, Data("0001"), "DeviceBW", 7);
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "SkipPassThruPipe", "1");  // not a number: missing

    const DeviceSettingsResult first = Read("\\\\.\\USBSCAN1");
    // The name comes back in the caller's spelling, not as the matched instance's Usbscan10.
    EXPECT_EQ(first.ioName, "\\\\.\\USBSCAN1");
    EXPECT_EQ(first.settings.m_szInstance, InstanceName("0000")) << "the first instance in order wins";
    EXPECT_EQ(first.settings.m_wMaskADF, 0u) << "the other instance's switches stay out";

    // With 0000 no longer matching, the same search goes on to 0001 and picks up the switches set
    // above.
    SetText(HKEY_LOCAL_MACHINE, Instance("0000"), "CreateFileName", "\\\\.\\Other");
    const DeviceSettingsResult second = Read("\\\\.\\usbscan1");
    EXPECT_EQ(second.settings.m_szInstance, InstanceName("0001"));
    EXPECT_EQ(second.settings.m_wMaskADF, 1u);
    EXPECT_EQ(second.settings.m_dwImgLog, 1u);
    EXPECT_EQ(second.settings.m_dwDeviceBW, 7u);
    EXPECT_EQ(second.settings.m_dwSkipPassThruPipe, 0u);

    EXPECT_EQ(Read("\\\\.\\Usbscan2").ioName, "") << "no instance matches";
}

TEST_F(DeviceSettingsTest, NoClassKeyGivesAnEmptyName)
{
    const DeviceSettingsResult read = Read("anything");
    EXPECT_EQ(read.ioName, "");
    EXPECT_EQ(read.registryStatus, ERROR_SUCCESS) << "a missing device is no failed read";
}

// A registry that cannot be read or written is the Linux stand-in's own: on
// Windows the registry is the system's.
#ifndef _WIN32
TEST_F(DeviceSettingsTest, ARegistryThatCannotBeReadIsNoMissingDevice)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the folder as an
        // argument.
        void (*spoil)(const std::filesystem::path& folder);
        LSTATUS status;
    };
    const Case cases[] = {
        {"a machine root that is no registry file",
         [](const std::filesystem::path& folder) {
             std::ofstream(folder / "HKEY_LOCAL_MACHINE.reg", std::ios::trunc) << "not a registry\n";
         },
         ERROR_REGISTRY_CORRUPT},
        {"a registry folder that cannot be looked into",
         [](const std::filesystem::path& folder) {
             std::filesystem::remove_all(folder);
             std::ofstream(folder) << "a file where the folder was\n";
         },
         ERROR_REGISTRY_IO_FAILED},
    };
    const std::filesystem::path folder = state_.path() / "registry";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        SetText(HKEY_LOCAL_MACHINE, Instance("0000"), "CreateFileName", "\\\\.\\Usbscan1");
        // A good read first shows that the lookup works, so the failure that follows comes from
        // the spoiling. It also means that the second Read must notice a change made on disk since
        // the first.
        ASSERT_EQ(Read("\\\\.\\Usbscan1").settings.m_szInstance, InstanceName("0000"));
        c.spoil(folder);
        const DeviceSettingsResult read = Read("\\\\.\\Usbscan1");
        EXPECT_EQ(read.registryStatus, c.status);
        EXPECT_EQ(read.ioName, "");
        // Works for a folder and for the plain file the second case puts in its place, so no
        // spoiled registry outlasts the loop.
        std::filesystem::remove_all(folder);
    }
}

#endif

// The store's table is the user's: on Windows every suite of the Wine prefix
// shares it, and these devices' entries stay in it, moved by the next run.
TEST_F(DeviceSettingsTest, NetworkAddresses)
{
    struct Case {
        const char* name;
        const char* portId;    // in the device data; null for none
        const char* staticIp;
        const char* guid;
        const char* mac;
        bool portNumber;
        const char* ioName;
        const char* portIdAfter;  // in the device data
    };
    const char* none = nullptr;
    const Case cases[] = {
        {"static address: no store call", "10.0.0.9", "10.1.1.1", "{5A1D2C3B-1111-4222-8333-444455556666}", none, true,
         "\\name:10.1.1.1\\port:9100", "10.1.1.1"},
        {"host name with a GUID: left to name resolution", "scanner.local", none,
         "{5A1D2C3B-1111-4222-8333-444455556666}", none, true, "\\name:scanner.local\\port:9100", "scanner.local"},
        {"dotted address with a GUID: the store's address replaces it", "10.0.0.9", none,
         "{5A1D2C3B-1111-4222-8333-444455556666}", none, true, "\\name:192.168.1.40\\port:9100", "192.168.1.40"},
        {"unknown GUID: the device name", "10.0.0.9", none, "{00000000-1111-4222-8333-444455556666}", none, true, "NET1",
         "10.0.0.9"},
        {"unknown GUID, known MAC", "10.0.0.9", none, "{00000000-1111-4222-8333-444455556666}",
         "00:11:22:33:44:55", true, "\\name:192.168.1.41\\port:9100", "192.168.1.41"},
        {"address alone", "10.0.0.9", none, none, none, true, "\\name:10.0.0.9\\port:9100", "10.0.0.9"},
        {"nothing set", none, none, none, none, true, "NET1", "<missing>"},
        {"no PortNumber: the device name after a rediscovery", "10.0.0.9", none,
         "{5A1D2C3B-1111-4222-8333-444455556666}", none, false, "NET1", "192.168.1.40"},
    };
    // One entry has only a GUID and the other only a MAC, so the address returned tells which of
    // the two found the device.
    ASSERT_EQ(AddNetDevice({"{5A1D2C3B-1111-4222-8333-444455556666}", "", "192.168.1.40"}), NetDeviceTableStatus::Ok);
    ASSERT_EQ(AddNetDevice({"", "00:11:22:33:44:55", "192.168.1.41"}), NetDeviceTableStatus::Ok);
    ScopedNetDeviceStore store(CreateNetDeviceStoreComponent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have written PortID back, so each one starts from a fresh instance.
        RemoveInstances();
        NetworkDevice("0001", "NET1-serial");
        if (!c.portNumber) {
            HKEY data = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Data("0001").c_str(), 0, KEY_ALL_ACCESS, &data), ERROR_SUCCESS);
            RegDeleteValueA(data, "PortNumber");
            RegCloseKey(data);
        }
        if (c.portId) SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", c.portId);
        if (c.staticIp) SetText(HKEY_LOCAL_MACHINE, Data("0001"), "StaticIP", c.staticIp);
        if (c.guid) SetText(HKEY_LOCAL_MACHINE, Data("0001"), "GUID", c.guid);
        if (c.mac) SetText(HKEY_LOCAL_MACHINE, Data("0001"), "MAC", c.mac);
        EXPECT_EQ(Read("NET1").ioName, c.ioName);
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, Data("0001"), "PortID"),
                  c.portIdAfter == std::string("<missing>") ? c.portIdAfter : c.portIdAfter + std::string(1, '\0'))
            << "written back with its NUL";
    }
}

// The address the registry holds stays when the store's is none the driver
// may use; fullwidth digits, which a best fit would make another device's
// address, are none.
TEST_F(DeviceSettingsTest, AFoundDeviceThatTellsNoUsableAddressKeepsThePortID)
{
    struct Case {
        const char* name;
        const char16_t* address;
    };
    const Case cases[] = {
        {"get_Address fails", nullptr},
        {"get_Address answers an empty text", u""},
        {"fullwidth digits", u"\uFF11\uFF10.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveInstances();
        NetworkDevice("0001", "NET1-serial");
        SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", "10.0.0.9");
        SetText(HKEY_LOCAL_MACHINE, Data("0001"), "GUID", "{5A1D2C3B-1111-4222-8333-444455556666}");
        // The lambda holds the case by reference, which is sound because the store is revoked at
        // the end of each round, before the loop moves on.
        ScopedNetDeviceStore store([&c](REFIID riid, void** ppv) {
            return ComObject<INetDeviceStoreSource>::CreateAndQuery<AddresslessSource>(riid, ppv, c.address);
        });
        EXPECT_EQ(Read("NET1").ioName, "\\name:10.0.0.9\\port:9100");
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, Data("0001"), "PortID"), std::string("10.0.0.9") + '\0');
    }
}

TEST_F(DeviceSettingsTest, AnInstanceIsNamedWholeForItsSettingsAndItsLearntCapabilities)
{
    NetworkDevice("00001", "NET1-serial");
    SetText(HKEY_LOCAL_MACHINE, Data("00001"), "PortID", "10.0.0.9");
    SetText(HKEY_CURRENT_USER, UserKey("Corbrant", "00001"), "PortID", "10.0.0.77");
    const DeviceSettingsResult read = Read("NET1");
    EXPECT_EQ(read.settings.m_szInstance, InstanceName("00001")) << "the key the learnt capabilities are written to";
    EXPECT_EQ(read.ioName, "\\name:10.0.0.77\\port:9100") << "the per-user subkey of the same name";
}

TEST_F(DeviceSettingsTest, TheUserSettingsComeFirstAndNameTheVendor)
{
    NetworkDevice("0001", "NET1-serial");
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", "10.0.0.9");
    SetText(HKEY_CURRENT_USER, UserKey(), "PortID", "10.0.0.77");
    EXPECT_EQ(Read("NET1").ioName, "\\name:10.0.0.77\\port:9100") << "Vendor missing: Corbrant";

    SetText(HKEY_LOCAL_MACHINE, Instance("0001"), "Vendor", "Acme");
    SetText(HKEY_CURRENT_USER, UserKey("Acme"), "PortID", "10.0.0.88");
    EXPECT_EQ(Read("NET1").ioName, "\\name:10.0.0.88\\port:9100");
}

// A machine registry that refuses every write, as the Linux stand-in's file.
#ifndef _WIN32
TEST_F(DeviceSettingsTest, ADeviceDataKeyThatCannotBeWrittenLeavesTheAddressToTheUser)
{
    ASSERT_EQ(AddNetDevice({"{5A1D2C3B-1111-4222-8333-444455556666}", "", "192.168.1.40"}), NetDeviceTableStatus::Ok);
    NetworkDevice("0001", "NET1-serial");
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", "10.0.0.9");
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "GUID", "{5A1D2C3B-1111-4222-8333-444455556666}");
    // Creates the parent of the per-user subkeys but not this instance's own, so a PortID found
    // there later was written by Read.
    SetText(HKEY_CURRENT_USER, "Software\\Corbrant\\Lumavex\\Rivelle Settings", "Seen", "1");
    {
        // Every write to the machine root has to come before this line. The per-user root is left
        // writable, and the block's end lifts the flag.
        ImmutableFile machine(state_.path() / "registry" / "HKEY_LOCAL_MACHINE.reg");
        if (!machine.made()) GTEST_SKIP() << "this file system or account cannot make a file immutable";
        EXPECT_EQ(Read("NET1").ioName, "\\name:192.168.1.40\\port:9100");
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, Data("0001"), "PortID"), std::string("10.0.0.9") + '\0');
        EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey(), "PortID"), std::string("192.168.1.40") + '\0');
    }
    ASSERT_EQ(AddNetDevice({"{5A1D2C3B-1111-4222-8333-444455556666}", "", "192.168.1.50"}), NetDeviceTableStatus::Ok);
    EXPECT_EQ(Read("NET1").ioName, "\\name:192.168.1.50\\port:9100") << "the user's address is rediscovered next";
    EXPECT_EQ(Text(HKEY_CURRENT_USER, UserKey(), "PortID"), std::string("192.168.1.50") + '\0');
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, Data("0001"), "PortID"), std::string("10.0.0.9") + '\0');
}

#endif

TEST_F(DeviceSettingsTest, OutsizedTextsCountAsMissing)
{
    NetworkDevice("0001", "NET1-serial");
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortID", std::string(80, '1'));  // no room for its NUL
    SetText(HKEY_LOCAL_MACHINE, Data("0001"), "PortNumber", "91000000");
    // Neither text is cut to fit: a shortened address or port could name another device, so the
    // result falls back to the device name.
    EXPECT_EQ(Read("NET1").ioName, "NET1");
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, Data("0001"), "PortID"), std::string(80, '1') + '\0') << "left alone";
}

}  // namespace
