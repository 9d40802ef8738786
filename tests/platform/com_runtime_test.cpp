#include <gtest/gtest.h>

#include "platform/com_class_table.h"
#include "platform/global_interface_table.h"
#include "platform/ole_strings.h"
#include "platform/task_memory.h"

namespace {

constexpr CLSID kClass = {0x6AD93CD3, 0x430A, 0x46D4, {0xAA, 0x03, 0xBA, 0x0F, 0x9B, 0xCF, 0x48, 0x9A}};
constexpr IID kThingIid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// A counted object that answers IUnknown and kThingIid.
class Thing final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == kThingIid) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because these objects live on the test's stack or inside a
    // Factory. The count exists to be read by the tests.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        // Counts attempts, including those that go on to fail, so a test can tell whether the
        // factory was reached.
        ++created;
        if (outer) return CLASS_E_NOAGGREGATION;
        // No new object is made: each success adds a reference to the same member.
        return thing.QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    ULONG refs = 1;
    int created = 0;
    Thing thing;
};

TEST(ComClassTable, CreatesThroughTheRegisteredFactoryUntilRevoked)
{
    Factory factory;
    // A non-null start shows that a failed call clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kThingIid, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // One reference is the test's and one is held by the registration until it is revoked.
    EXPECT_EQ(factory.refs, 2u);
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kThingIid, &object), S_OK);
    EXPECT_EQ(object, &factory.thing);
    EXPECT_EQ(factory.thing.refs, 2u);
    // The class was registered for in-process use only, so a request limited to local servers does
    // not find it and never reaches the factory.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, kThingIid, &object), REGDB_E_CLASSNOTREG);
    // Here the factory is found and called, and the refusal comes from Thing, which does not
    // answer IClassFactory.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, kThingIid, &object), REGDB_E_CLASSNOTREG);
    // The two attempts are the successful one and the one that ended in E_NOINTERFACE. The other
    // three calls stopped before the factory.
    EXPECT_EQ(factory.created, 2);
}

TEST(GlobalInterfaceTable, HandsOutCountedReferencesByCookie)
{
    IGlobalInterfaceTable* table = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&table)),
              S_OK);
    Thing thing;
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&thing, kThingIid, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(thing.refs, 2u);
    void* got = nullptr;
    ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, kThingIid, &got), S_OK);
    EXPECT_EQ(got, &thing);
    // Three holders: the test, the table and the pointer just fetched.
    EXPECT_EQ(thing.refs, 3u);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    // Revoking drops the table's reference alone, so a pointer fetched earlier stays counted.
    EXPECT_EQ(thing.refs, 2u);
    EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, kThingIid, &got), E_INVALIDARG);
    EXPECT_EQ(got, nullptr);
    table->Release();
}

TEST(OleStrings, IidTextIsBracedUpperCaseInTaskMemory)
{
    LPOLESTR text = nullptr;
    // The text is allocated for the caller, who has to release it with CoTaskMemFree.
    ASSERT_EQ(StringFromIID(kClass, &text), S_OK);
    EXPECT_EQ(NarrowToAnsi(text), "{6AD93CD3-430A-46D4-AA03-BA0F9BCF489A}");
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, kClass);
    CoTaskMemFree(text);
    EXPECT_EQ(CLSIDFromString(u"{not an id}", &back), CO_E_CLASSSTRING);
}

} // namespace
