// A host is compiled against the type library and calls the toolkit methods by
// vtable slot, so a method declared out of order silently runs another method.
// These tests call every slot of every interface through the raw vtable of an
// object that records which method ran, and compare with the type library's order.
#include "toolkit.h"  // all a host includes

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/guid.h"  // the registry text, to compare with

namespace {

// Implements every toolkit interface, as class `scanner` does, with the
// signatures of the type library: `override` fails the build when a declaration
// differs, and a method missing from the recorder leaves it abstract.
class Recorder final : public IScanner, public IADF3, public ICompression, public IHWProperty,
                       public IControlPanel, public IReserve, public ISPF, public IQPX3, public IResolution {
public:
    // The name of the method that ran last. The test empties it before each slot call and compares
    // it afterwards.
    std::string ran;

    // One override of each of these serves the IUnknown slots of all the base interfaces. They
    // only record: QueryInterface writes no pointer, and Release neither counts nor deletes, which
    // lets the test call it on a recorder that lives on the stack.
    HRESULT QueryInterface(REFIID, void**) override { return Ran("QueryInterface"); }
    ULONG AddRef() override { return Ran("AddRef"); }
    ULONG Release() override { return Ran("Release"); }

    // The order of the overrides in this class has no effect on the test. An override takes the
    // slot that its interface gave the method, so it is the declarations in toolkit.h that are
    // being measured. The parameters have no names because no body may use them: the test passes
    // zeros and null pointers.
    HRESULT OpenScannerSession(LPWSTR, DWORD, DWORD*, DWORD*) override { return Ran("OpenScannerSession"); }
    HRESULT CloseScannerSession(DWORD, DWORD*) override { return Ran("CloseScannerSession"); }
    HRESULT LockScanner(DWORD, WORD, DWORD, DWORD*) override { return Ran("LockScanner"); }
    HRESULT UnlockScanner(DWORD, DWORD*) override { return Ran("UnlockScanner"); }
    HRESULT GetLampStatus(DWORD, BYTE*, DWORD*) override { return Ran("GetLampStatus"); }
    HRESULT LampOn(DWORD, DWORD*) override { return Ran("LampOn"); }
    HRESULT LampOff(DWORD, DWORD*) override { return Ran("LampOff"); }
    HRESULT GetScannerCapabilities(DWORD, SCANNER_CAPABILITIES*, DWORD*) override
    {
        return Ran("GetScannerCapabilities");
    }
    HRESULT GetBufferInfo(DWORD, SCANNER_PARAMETERS*, BUFFER_INFO*, DWORD*) override { return Ran("GetBufferInfo"); }
    HRESULT InitializeScanner(DWORD, DWORD*) override { return Ran("InitializeScanner"); }
    HRESULT ResetScanner(DWORD, DWORD*) override { return Ran("ResetScanner"); }
    HRESULT SetScannerParameters(DWORD, SCANNER_PARAMETERS*, DWORD*) override { return Ran("SetScannerParameters"); }
    HRESULT SetGammaTable(DWORD, DWORD, BYTE*, BYTE*, BYTE*, DWORD*) override { return Ran("SetGammaTable"); }
    HRESULT StartScan(DWORD, DWORD*) override { return Ran("StartScan"); }
    HRESULT StopScan(DWORD, DWORD*) override { return Ran("StopScan"); }
    HRESULT ReadScan(DWORD, BYTE*, DWORD, DWORD*) override { return Ran("ReadScan"); }
    HRESULT ReadScanEx(DWORD, BYTE*, DWORD, DWORD*, DWORD*) override { return Ran("ReadScanEx"); }

    // These methods share one vtable, each generation adding to the one before. After the three
    // IUnknown slots, IADF has slots 3 to 5, IADF2 slots 6 to 9 and IADF3 slots 10 to 14.
    HRESULT GetADFCapabilities(DWORD, ADF_CAPABILITIES*, DWORD*) override { return Ran("GetADFCapabilities"); }
    HRESULT ADFPaperFeed(DWORD, DWORD*) override { return Ran("ADFPaperFeed"); }
    HRESULT ADFIsReady(DWORD, BYTE*, DWORD*) override { return Ran("ADFIsReady"); }
    HRESULT GetADF2Capabilities(DWORD, ADF2_CAPABILITIES*, DWORD*) override { return Ran("GetADF2Capabilities"); }
    HRESULT SetADFOptions(DWORD, DWORD, DWORD*) override { return Ran("SetADFOptions"); }
    HRESULT ADFEjectMedia(DWORD, DWORD*) override { return Ran("ADFEjectMedia"); }
    HRESULT ADF2PaperFeed(DWORD, DWORD*, DWORD*) override { return Ran("ADF2PaperFeed"); }
    HRESULT GetADF3Capabilities(DWORD, ADF3_CAPABILITIES*, DWORD*) override { return Ran("GetADF3Capabilities"); }
    HRESULT GetHWDuplexToggleState(DWORD, BYTE*, DWORD*) override { return Ran("GetHWDuplexToggleState"); }
    HRESULT SetHWDuplexToggleState(DWORD, BYTE, DWORD*) override { return Ran("SetHWDuplexToggleState"); }
    HRESULT ADFStartJob(DWORD, DWORD*) override { return Ran("ADFStartJob"); }
    HRESULT ADFEndJob(DWORD, DWORD*) override { return Ran("ADFEndJob"); }

    // Slots 3 to 6 of ICompression. The two setters that follow have the same signature, so a swap
    // of their declarations would still compile; the recorded name is what tells them apart.
    HRESULT GetCompressionCapabilities(DWORD, COMPRESSION_CAPABILITIES*, DWORD*) override
    {
        return Ran("GetCompressionCapabilities");
    }
    HRESULT SetCompressionType(DWORD, DWORD, DWORD*) override { return Ran("SetCompressionType"); }
    HRESULT SetCompressionLongevity(DWORD, DWORD, DWORD*) override { return Ran("SetCompressionLongevity"); }
    HRESULT SetCompressionOption(DWORD, DWORD, DWORD, DWORD*) override { return Ran("SetCompressionOption"); }

    HRESULT GetHWPropString(DWORD, LPWSTR, LPWSTR*, DWORD*) override { return Ran("GetHWPropString"); }
    HRESULT GetHWPropValue(DWORD, LPWSTR, DWORD*, DWORD*) override { return Ran("GetHWPropValue"); }

    // Slots 3 to 9 of IControlPanel. GetControlPanelValue and SetControlPanelValue differ in their
    // third parameter, a pointer in one and a value in the other, so a host that reached the wrong
    // one would have its address taken for a value or its value for an address.
    HRESULT GetControlPanelCapabilities(DWORD, CONTROL_PANEL_CAPABILITIES*, DWORD*) override
    {
        return Ran("GetControlPanelCapabilities");
    }
    HRESULT GetControlPanelValue(DWORD, DWORD, DWORD*, DWORD*) override { return Ran("GetControlPanelValue"); }
    HRESULT SetControlPanelValue(DWORD, DWORD, DWORD, DWORD*) override { return Ran("SetControlPanelValue"); }
    HRESULT SetCodePage(DWORD, DWORD, DWORD*) override { return Ran("SetCodePage"); }
    HRESULT GetControlPanelString(DWORD, DWORD, LPWSTR*, DWORD*, DWORD*) override
    {
        return Ran("GetControlPanelString");
    }
    HRESULT SetControlPanelString(DWORD, DWORD, LPWSTR, DWORD, DWORD*) override
    {
        return Ran("SetControlPanelString");
    }
    HRESULT SetControlPanelDestinationString(DWORD, DWORD, LPWSTR, DWORD*) override
    {
        return Ran("SetControlPanelDestinationString");
    }

    HRESULT JobReserveHW(DWORD, DWORD, DWORD*) override { return Ran("JobReserveHW"); }
    HRESULT JobReleaseHW(DWORD, DWORD*) override { return Ran("JobReleaseHW"); }
    HRESULT GetUserReadyToScanState(DWORD, URS_STATE*, DWORD*) override { return Ran("GetUserReadyToScanState"); }
    // Takes the state by value where the getter takes a pointer, so the slot call passes a
    // value-initialised URS_STATE here.
    HRESULT SetUserReadyToScanState(DWORD, URS_STATE, DWORD*) override { return Ran("SetUserReadyToScanState"); }

    HRESULT GetSPFCapabilities(DWORD, SPF_CAPABILITIES*, DWORD*) override { return Ran("GetSPFCapabilities"); }
    HRESULT GetSPFData(DWORD, DWORD, BYTE*, DWORD*) override { return Ran("GetSPFData"); }

    // As with the feeder, one vtable serves three generations: IQPX has slots 3 to 6, IQPX2 adds
    // slot 7 and IQPX3 adds slots 8 to 11.
    HRESULT GetQPXCapabilities(DWORD, QPX_CAPABILITIES*, DWORD*) override { return Ran("GetQPXCapabilities"); }
    HRESULT QPXIsReady(DWORD, BYTE*, DWORD*) override { return Ran("QPXIsReady"); }
    HRESULT QPXLampOn(DWORD, DWORD*) override { return Ran("QPXLampOn"); }
    HRESULT QPXLampOff(DWORD, DWORD*) override { return Ran("QPXLampOff"); }
    HRESULT GetQPXLampStatus(DWORD, BYTE*, DWORD*) override { return Ran("GetQPXLampStatus"); }
    HRESULT GetQPX3Capabilities(DWORD, QPX3_CAPABILITIES*, DWORD*) override { return Ran("GetQPX3Capabilities"); }
    HRESULT GetTemplateCapabilities(DWORD, WORD, TEMPLATE_CAPABILITIES*, DWORD*) override
    {
        return Ran("GetTemplateCapabilities");
    }
    HRESULT GetMediaCapabilities(DWORD, WORD, MEDIA_CAPABILITIES*, DWORD*) override
    {
        return Ran("GetMediaCapabilities");
    }
    HRESULT TemplateDetect(DWORD, WORD*, DWORD*) override { return Ran("TemplateDetect"); }

    HRESULT GetResCapabilities(DWORD, WORD, RES_CAPABILITIES*, DWORD*) override { return Ran("GetResCapabilities"); }

private:
    // Every override ends here with its own name, which must be spelled as the method is, since
    // SLOT makes the expected text from the method's identifier. AddRef and Release turn S_OK into
    // a count of 0, which the test ignores.
    HRESULT Ran(const char* method)
    {
        ran = method;
        return S_OK;
    }
};

// Calls slot `slot` of the vtable that `self` points to, as a host compiled
// against the type library would, with the argument types of `Method`. When the
// slot holds `Method` the call is exact; when it does not, another method of
// the recorder runs and records its own name.
template <typename Method>
struct SlotCall;

// Takes the method's type apart to get its result and argument types. Class is deduced but not
// used, so a method inherited from a base interface matches too. A const or noexcept method would
// not match, and the build would fail on the undefined primary template.
template <typename Class, typename Result, typename... Args>
struct SlotCall<Result (Class::*)(Args...)> {
    static void Run(void* self, std::size_t slot)
    {
        using Entry = Result (*)(void*, Args...);
        // An object with virtual methods starts with the pointer to its vtable in the ABIs that
        // COM relies on. Therefore self must be the address of the interface's own part of the
        // recorder, as InterfaceOf returns it.
        void* const* vtable = *static_cast<void* const* const*>(self);
        // The object goes in as an ordinary first argument, which is how the method receives its
        // this pointer. Args{}... makes a zero or null for each parameter, and a temporary for a
        // reference such as REFIID. If the slot holds another method, the arguments may not fit
        // its signature, which does no harm as long as the recorder's methods leave them alone.
        reinterpret_cast<Entry>(vtable[slot])(self, Args{}...);
    }
};

// One expected vtable entry: the name that should be recorded and the function that makes the call
// with that method's argument types. It holds no slot number; its position in a list is the
// number.
struct Slot {
    const char* method;
    void (*run)(void* self, std::size_t slot);
};

// Only the type of Interface::Method is used, never its address. A pointer to a virtual member
// would dispatch to the right method wherever it was declared and so hide a wrong order.
#define SLOT(Interface, Method) Slot{#Method, &SlotCall<decltype(&Interface::Method)>::Run}

// The IUnknown slots that open every interface.
#define UNKNOWN_SLOTS SLOT(IUnknown, QueryInterface), SLOT(IUnknown, AddRef), SLOT(IUnknown, Release)

// One interface as a host sees it. The slots must be in the type library's order and no longer
// than the real vtable, because the test calls as many entries as the list has; a method left off
// the end is simply not called.
struct InterfaceCase {
    const char* name;
    void* (*of)(Recorder&);  // the interface pointer a host would get
    std::vector<Slot> slots;  // every slot, base interfaces' first
};

template <typename Interface>
void* InterfaceOf(Recorder& recorder)
{
    // The cast moves the pointer to the part of the recorder that belongs to Interface, with that
    // part's own vtable. Converting the recorder's address straight to void* would skip this
    // adjustment, and the cases would not each reach their own table.
    return static_cast<Interface*>(&recorder);
}

TEST(ToolkitInterfaces, EverySlotHoldsTheTypeLibrarysMethod)
{
    const std::vector<Slot> adf = {
        UNKNOWN_SLOTS,
        SLOT(IADF, GetADFCapabilities),
        SLOT(IADF, ADFPaperFeed),
        SLOT(IADF, ADFIsReady),
    };
    // Starts from a copy of the older list because a derived interface keeps its base's slots in
    // front. A method inserted into IADF would therefore move each slot that IADF2 and IADF3 add.
    std::vector<Slot> adf2 = adf;
    adf2.insert(adf2.end(), {
        SLOT(IADF2, GetADF2Capabilities),
        SLOT(IADF2, SetADFOptions),
        SLOT(IADF2, ADFEjectMedia),
        SLOT(IADF2, ADF2PaperFeed),
    });
    std::vector<Slot> adf3 = adf2;
    adf3.insert(adf3.end(), {
        SLOT(IADF3, GetADF3Capabilities),
        SLOT(IADF3, GetHWDuplexToggleState),
        SLOT(IADF3, SetHWDuplexToggleState),
        SLOT(IADF3, ADFStartJob),
        SLOT(IADF3, ADFEndJob),
    });
    const std::vector<Slot> qpx = {
        UNKNOWN_SLOTS,
        SLOT(IQPX, GetQPXCapabilities),
        SLOT(IQPX, QPXIsReady),
        SLOT(IQPX, QPXLampOn),
        SLOT(IQPX, QPXLampOff),
    };
    // The same layering as for the feeder: IQPX2 adds its single method at slot 7, and the IQPX3
    // methods follow from slot 8.
    std::vector<Slot> qpx2 = qpx;
    qpx2.insert(qpx2.end(), {SLOT(IQPX2, GetQPXLampStatus)});
    std::vector<Slot> qpx3 = qpx2;
    qpx3.insert(qpx3.end(), {
        SLOT(IQPX3, GetQPX3Capabilities),
        SLOT(IQPX3, GetTemplateCapabilities),
        SLOT(IQPX3, GetMediaCapabilities),
        SLOT(IQPX3, TemplateDetect),
    });

    // Where a list is written out here, UNKNOWN_SLOTS comes first, so an interface's own methods
    // begin at slot 3. For IScanner, OpenScannerSession is slot 3 and the last of its 17 methods,
    // ReadScanEx, is slot 19.
    const InterfaceCase cases[] = {
        {"IScanner", InterfaceOf<IScanner>, {
            UNKNOWN_SLOTS,
            SLOT(IScanner, OpenScannerSession),
            SLOT(IScanner, CloseScannerSession),
            SLOT(IScanner, LockScanner),
            SLOT(IScanner, UnlockScanner),
            SLOT(IScanner, GetLampStatus),
            SLOT(IScanner, LampOn),
            SLOT(IScanner, LampOff),
            SLOT(IScanner, GetScannerCapabilities),
            SLOT(IScanner, GetBufferInfo),
            SLOT(IScanner, InitializeScanner),
            SLOT(IScanner, ResetScanner),
            SLOT(IScanner, SetScannerParameters),
            SLOT(IScanner, SetGammaTable),
            SLOT(IScanner, StartScan),
            SLOT(IScanner, StopScan),
            SLOT(IScanner, ReadScan),
            SLOT(IScanner, ReadScanEx),
        }},
        // The feeder and adapter generations share one part of the object, as
        // class `scanner` hands them out.
        {"IADF", InterfaceOf<IADF3>, adf},
        {"IADF2", InterfaceOf<IADF3>, adf2},
        {"IADF3", InterfaceOf<IADF3>, adf3},
        {"ICompression", InterfaceOf<ICompression>, {
            UNKNOWN_SLOTS,
            SLOT(ICompression, GetCompressionCapabilities),
            SLOT(ICompression, SetCompressionType),
            SLOT(ICompression, SetCompressionLongevity),
            SLOT(ICompression, SetCompressionOption),
        }},
        {"IHWProperty", InterfaceOf<IHWProperty>, {
            UNKNOWN_SLOTS,
            SLOT(IHWProperty, GetHWPropString),
            SLOT(IHWProperty, GetHWPropValue),
        }},
        {"IControlPanel", InterfaceOf<IControlPanel>, {
            UNKNOWN_SLOTS,
            SLOT(IControlPanel, GetControlPanelCapabilities),
            SLOT(IControlPanel, GetControlPanelValue),
            SLOT(IControlPanel, SetControlPanelValue),
            SLOT(IControlPanel, SetCodePage),
            SLOT(IControlPanel, GetControlPanelString),
            SLOT(IControlPanel, SetControlPanelString),
            SLOT(IControlPanel, SetControlPanelDestinationString),
        }},
        {"IReserve", InterfaceOf<IReserve>, {
            UNKNOWN_SLOTS,
            SLOT(IReserve, JobReserveHW),
            SLOT(IReserve, JobReleaseHW),
            SLOT(IReserve, GetUserReadyToScanState),
            SLOT(IReserve, SetUserReadyToScanState),
        }},
        {"ISPF", InterfaceOf<ISPF>, {
            UNKNOWN_SLOTS,
            SLOT(ISPF, GetSPFCapabilities),
            SLOT(ISPF, GetSPFData),
        }},
        {"IQPX", InterfaceOf<IQPX3>, qpx},
        {"IQPX2", InterfaceOf<IQPX3>, qpx2},
        {"IQPX3", InterfaceOf<IQPX3>, qpx3},
        {"IResolution", InterfaceOf<IResolution>, {
            UNKNOWN_SLOTS,
            SLOT(IResolution, GetResCapabilities),
        }},
    };

    // One recorder serves all the cases, since a call changes nothing in it but the recorded name.
    Recorder recorder;
    for (const InterfaceCase& c : cases) {
        void* self = c.of(recorder);
        for (std::size_t slot = 0; slot < c.slots.size(); ++slot) {
            SCOPED_TRACE(std::string(c.name) + " slot " + std::to_string(slot));
            // Without this, a call that recorded nothing would leave the previous name in place,
            // and the failure message would blame the wrong method.
            recorder.ran.clear();
            c.slots[slot].run(self, slot);
            // Does not stop at the first mismatch, so the pattern of failures shows what moved:
            // two swapped methods fail at their two slots, while a missing one shifts those after
            // it.
            EXPECT_EQ(recorder.ran, c.slots[slot].method);
        }
    }
}

#undef UNKNOWN_SLOTS
#undef SLOT

// Hosts find the class, the library and each interface by these identifiers;
// a digit out of place makes the object unreachable.
TEST(ToolkitIdentifiers, MatchTheirRegistryText)
{
    // Pairs the binary identifier from the header with its text, written out separately here so
    // that a slip in one is not repeated in the other.
    struct Case { const char* name; GUID id; const char* text; };
    const Case cases[] = {
        {"CLSID_scanner", CLSID_scanner, "{CC6DDB0E-0ACA-450B-80ED-46061239A3C2}"},
        {"LIBID_DRIVERLib", LIBID_DRIVERLib, "{11D6E6DC-4A96-4CB0-80B5-651CD547630D}"},
        {"IScanner", IID_IScanner, "{26955994-8038-444B-82FD-794A41367DD7}"},
        {"IADF", IID_IADF, "{F0FE1A19-9C93-4418-BBBD-BF87482F5FE9}"},
        {"IADF2", IID_IADF2, "{D6F31B83-3EFC-4B12-A7BE-1DE76C606981}"},
        {"IADF3", IID_IADF3, "{AB85970A-0581-43B2-AF3A-45E9DF562BF0}"},
        {"ICompression", IID_ICompression, "{E13D2DFA-D08C-4BF0-A964-21FC0EDE1017}"},
        {"IHWProperty", IID_IHWProperty, "{0A5CFEE1-21F4-4811-A52B-C8E5A398B15B}"},
        {"IControlPanel", IID_IControlPanel, "{A7564228-0FBC-4BDF-ADD1-895C3BAACCBA}"},
        {"IReserve", IID_IReserve, "{DB27523C-5AD3-4A7C-9B46-3A488E796FC0}"},
        {"ISPF", IID_ISPF, "{C07F621F-724E-4372-9265-A4E1FAC698C8}"},
        {"IQPX", IID_IQPX, "{2BF83C23-96BE-4E6B-9CBD-F3F6A216377E}"},
        {"IQPX2", IID_IQPX2, "{0AEF8EC0-29C2-4CF3-A89F-4589C76D8DED}"},
        {"IQPX3", IID_IQPX3, "{A3B83F41-503D-4FBF-AF11-6F866D18A3A7}"},
        {"IResolution", IID_IResolution, "{EADCA2A6-336C-48D1-B012-DFC1B52457AF}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares text and not bytes. The first three fields of a GUID are numbers stored in the
        // machine's byte order and the last eight bytes stand as written, so comparing the text
        // also catches a field whose bytes were entered in reverse. The match is exact, including
        // the braces and the upper-case digits.
        EXPECT_EQ(GuidToString(c.id), c.text);
    }
}

} // namespace
