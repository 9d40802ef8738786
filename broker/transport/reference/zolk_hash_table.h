// The broker's chained hash table: a bucket count fixed at construction, a
// list of node pointers per bucket made when the bucket gets its first entry,
// and chains that grow instead of the table. The table owns its buckets and
// nodes, never the values nor what a key points to. No lock: the owner
// serialises use.
#pragma once

#include <cstdint>
#include <new>

#include "broker/transport/os/os_memory.h"
#include "broker/transport/reference/zolk_list.h"
#include "broker/transport/reference/zolk_list_iter.h"

template <class K, class V>
struct ZOLK_HashNode : BrokerAllocated {
    ZOLK_HashNode(const K& k, const V& v) : key(k), value(v) {}
    K key;
    V value;
};

// The table operations. Every one that reports success answers 1, or 0 for
// failure.
template <class K, class V>
class ZOLK_HashTable : public BrokerAllocated {
public:
    using Node = ZOLK_HashNode<K, V>;
    using Bucket = ZOLK_List<Node*>;
    // An unsigned 32-bit hash of a key.
    using HashFunction = uint32_t (*)(K key);
    // 0 when the two keys are equal.
    using CompareFunction = int32_t (*)(K a, K b);

    ZOLK_HashTable(const ZOLK_HashTable&) = delete;
    ZOLK_HashTable& operator=(const ZOLK_HashTable&) = delete;
    virtual ~ZOLK_HashTable() { qvOSFree(buckets_); }

    // Adds {key, value}; 0, changing nothing, when the key is present or no
    // memory could be had for the entry.
    virtual int32_t insert(K key, V value) = 0;
    // Takes the key's entry out, its value first copied into *out when out is
    // not null; 0 when the key is absent. The value itself is left alone.
    virtual int32_t remove(K key, V* out) = 0;
    // Replaces the value of a present key (non-zero), else inserts.
    virtual int32_t set(K key, V value) = 0;
    // The key's value in *out (when not null); 0 when the key is absent.
    virtual int32_t find(K key, V* out) = 0;
    virtual uint64_t count() const { return elements_; }
    // Frees every node and bucket list; the values are left alone.
    virtual void clear() = 0;
    // A list, new for the caller to delete, of every node: bucket 0 first,
    // each bucket front to back. Null when no memory could be had for it. The
    // nodes stay the table's and die with their entries.
    virtual ZOLK_ListNC<Node*>* entries() = 0;

protected:
    // A table whose bucket array cannot be had has no buckets: it finds
    // nothing and refuses every entry.
    ZOLK_HashTable(uint64_t bucketCount, HashFunction hash, CompareFunction compare)
        : hash_(hash), compare_(compare)
    {
        if (bucketCount == 0 || bucketCount > UINT64_MAX / sizeof(Bucket*)) return;
        buckets_ = static_cast<Bucket**>(qvOSMalloc(bucketCount * sizeof(Bucket*)));
        if (buckets_ == nullptr) return;
        bucketCount_ = bucketCount;
        for (uint64_t i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
    }

    // The slot of the key's bucket list; null when the table has no buckets.
    Bucket** bucketOf(K key) const
    {
        if (bucketCount_ == 0) return nullptr;
        return &buckets_[static_cast<uint64_t>(hash_(key)) % bucketCount_];
    }

    HashFunction hash_;
    CompareFunction compare_;
    uint64_t bucketCount_ = 0;
    uint64_t elements_ = 0;
    Bucket** buckets_ = nullptr;
};

// insert, remove, set, find and clear over bucket lists of type List walked
// with iterators of type Iter.
template <class K, class V, class List, class Iter>
class ZOLK_HashTblImp : public ZOLK_HashTable<K, V> {
public:
    using typename ZOLK_HashTable<K, V>::Node;
    using typename ZOLK_HashTable<K, V>::Bucket;

    ZOLK_HashTblImp(uint64_t bucketCount, typename ZOLK_HashTable<K, V>::HashFunction hash,
                    typename ZOLK_HashTable<K, V>::CompareFunction compare)
        : ZOLK_HashTable<K, V>(bucketCount, hash, compare)
    {
    }
    ~ZOLK_HashTblImp() override { clear(); }

    int32_t insert(K key, V value) override
    {
        Bucket** slot = this->bucketOf(key);
        if (slot == nullptr || lookup(*slot, key) != nullptr) return 0;
        if (*slot == nullptr) {
            *slot = new (std::nothrow) List;
            if (*slot == nullptr) return 0;
        }
        Node* node = new (std::nothrow) Node(key, value);
        if (node == nullptr) return 0;
        if (!(*slot)->prepend(node)) {
            delete node;
            return 0;
        }
        ++this->elements_;
        return 1;
    }

    int32_t remove(K key, V* out) override
    {
        Bucket** slot = this->bucketOf(key);
        if (slot == nullptr) return 0;
        Node* node = lookup(*slot, key);
        if (node == nullptr) return 0;
        if (out != nullptr) *out = node->value;
        (*slot)->remove(node);  // the bucket list stays, even when empty
        delete node;
        --this->elements_;
        return 1;
    }

    int32_t set(K key, V value) override
    {
        Bucket** slot = this->bucketOf(key);
        if (slot == nullptr) return 0;
        if (Node* node = lookup(*slot, key)) {
            node->value = value;
            return 1;
        }
        return insert(key, value);
    }

    int32_t find(K key, V* out) override
    {
        Bucket** slot = this->bucketOf(key);
        if (slot == nullptr) return 0;
        const Node* node = lookup(*slot, key);
        if (node == nullptr) return 0;
        if (out != nullptr) *out = node->value;
        return 1;
    }

    void clear() override
    {
        for (uint64_t i = 0; i < this->bucketCount_; ++i) {
            Bucket*& bucket = this->buckets_[i];
            if (bucket == nullptr) continue;
            Node* node = nullptr;
            while (bucket->remove_first(&node)) delete node;
            delete bucket;
            bucket = nullptr;
        }
        this->elements_ = 0;
    }

private:
    // The first node of the chain whose key compares equal; null for none.
    Node* lookup(Bucket* bucket, K key) const
    {
        if (bucket == nullptr) return nullptr;
        Iter walk(bucket);
        for (Node* node = nullptr; walk.get(&node); walk.next())
            if (this->compare_(node->key, key) == 0) return node;
        return nullptr;
    }
};

// The table the broker instantiates.
template <class K, class V>
class ZOLK_HashTableNC
    : public ZOLK_HashTblImp<K, V, ZOLK_ListNC<ZOLK_HashNode<K, V>*>, ZOLK_ListIter<ZOLK_HashNode<K, V>*>> {
public:
    using typename ZOLK_HashTable<K, V>::Node;

    ZOLK_HashTableNC(uint64_t bucketCount, typename ZOLK_HashTable<K, V>::HashFunction hash,
                     typename ZOLK_HashTable<K, V>::CompareFunction compare)
        : ZOLK_HashTblImp<K, V, ZOLK_ListNC<Node*>, ZOLK_ListIter<Node*>>(bucketCount, hash, compare)
    {
    }

    ZOLK_ListNC<Node*>* entries() override
    {
        auto* all = new (std::nothrow) ZOLK_ListNC<Node*>;
        if (all == nullptr) return nullptr;
        for (uint64_t i = 0; i < this->bucketCount_; ++i) {
            if (this->buckets_[i] == nullptr) continue;
            if (!all->append_all(*this->buckets_[i])) {
                delete all;
                return nullptr;
            }
        }
        return all;
    }
};
