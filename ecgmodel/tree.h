#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ZEVO {

// An ordered n-ary tree. Each node has a parent, a first and last child and a previous and
// next sibling. The top-level nodes are siblings that lie between two sentinels, head and
// feet; they have no parent. Walking in pre-order visits a node, then its children in order,
// then its next sibling, and ends at feet (end()).
//
// Every walk, copy and destruction is iterative, so a tree nested as deep as a file makes
// it cannot overflow the stack. Iterators stay valid until their own node is erased.
//
// The tree carries a stamp that each change of its shape made through its own operations
// renews (a value changed in place through an iterator keeps it). Stamps are never given
// twice among the trees of one type, so a tree still at the stamp a reader saw holds the very
// nodes it held then, and that reader can keep what it worked out from them.
template <class T>
class tree
{
public:
    struct tree_node_base
    {
        tree_node_base* parent = nullptr;
        tree_node_base* first_child = nullptr;
        tree_node_base* last_child = nullptr;
        tree_node_base* prev_sibling = nullptr;
        tree_node_base* next_sibling = nullptr;
    };

    struct tree_node : tree_node_base
    {
        explicit tree_node(T value) : data(std::move(value)) {}
        T data;
    };

    // Common part of the iterators: the position, or null for the null position.
    class iterator_base
    {
    public:
        iterator_base() = default;
        explicit iterator_base(tree_node_base* n) : node(n) {}

        // Iterators of either kind are equal when they stand at the same node.
        bool operator==(const iterator_base& other) const { return node == other.node; }

        T& operator*() const { return static_cast<tree_node*>(node)->data; }
        T* operator->() const { return &static_cast<tree_node*>(node)->data; }

        // Makes the next ++ of a pre-order iterator pass over this node's children.
        void skip_children() { skip_current_children_ = true; }

        std::size_t number_of_children() const
        {
            std::size_t n = 0;
            for (tree_node_base* c = node->first_child; c != nullptr; c = c->next_sibling)
                ++n;
            return n;
        }

        tree_node_base* node = nullptr;

    protected:
        bool skip_current_children_ = false;
    };

    class sibling_iterator;

    class pre_order_iterator : public iterator_base
    {
    public:
        pre_order_iterator() = default;
        explicit pre_order_iterator(tree_node_base* n) : iterator_base(n) {}
        pre_order_iterator(const sibling_iterator& other) : iterator_base(other.node) {}

        pre_order_iterator& operator++()
        {
            tree_node_base* n = this->node;
            if (!this->skip_current_children_ && n->first_child != nullptr) {
                this->node = n->first_child;
            } else {
                this->skip_current_children_ = false;
                while (n->next_sibling == nullptr) {
                    n = n->parent;
                    if (n == nullptr) {
                        this->node = nullptr;
                        return *this;
                    }
                }
                this->node = n->next_sibling;
            }
            return *this;
        }

        pre_order_iterator& operator--()
        {
            tree_node_base* n = this->node;
            if (n->prev_sibling != nullptr) {
                n = n->prev_sibling;
                while (n->last_child != nullptr)
                    n = n->last_child;
            } else {
                n = n->parent;
            }
            this->node = n;
            return *this;
        }

        pre_order_iterator operator++(int)
        {
            pre_order_iterator copy = *this;
            ++*this;
            return copy;
        }

        pre_order_iterator operator--(int)
        {
            pre_order_iterator copy = *this;
            --*this;
            return copy;
        }
    };

    using iterator = pre_order_iterator;

    // Walks the siblings of one level. The children of a node end at the null position;
    // the top-level nodes end at feet, so tree::end() ends them too.
    class sibling_iterator : public iterator_base
    {
    public:
        sibling_iterator() = default;
        explicit sibling_iterator(tree_node_base* n) : iterator_base(n) {}
        sibling_iterator(const pre_order_iterator& other) : iterator_base(other.node) {}

        sibling_iterator& operator++()
        {
            this->node = this->node->next_sibling;
            return *this;
        }

        sibling_iterator& operator--()
        {
            this->node = this->node->prev_sibling;
            return *this;
        }

        sibling_iterator operator++(int)
        {
            sibling_iterator copy = *this;
            ++*this;
            return copy;
        }
    };

    tree() { link_sentinels(); }

    // Copies the shape and the values node by node.
    tree(const tree& other)
    {
        link_sentinels();
        copy_from(other);
    }

    tree& operator=(const tree& other)
    {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        changed();
        return *this;
    }

    ~tree() { clear(); }

    std::uint64_t stamp() const
    {
        // Drawn when first asked after a change, so that building a tree of a million nodes
        // costs no shared counter per node.
        std::uint64_t stamp = m_stamp.load(std::memory_order_relaxed);
        if (stamp == 0) {
            const std::uint64_t drawn = next_stamp();
            stamp = m_stamp.compare_exchange_strong(stamp, drawn, std::memory_order_relaxed) ? drawn : stamp;
        }
        return stamp;
    }

    pre_order_iterator begin() const { return pre_order_iterator(head->next_sibling); }
    pre_order_iterator end() const { return pre_order_iterator(feet); }

    // The children of a node.
    sibling_iterator begin(const iterator_base& position) const
    {
        return sibling_iterator(position.node->first_child);
    }
    sibling_iterator end(const iterator_base&) const { return sibling_iterator(nullptr); }

    bool empty() const { return head->next_sibling == feet; }

    std::size_t size() const
    {
        std::size_t n = 0;
        for (pre_order_iterator it = begin(); it != end(); ++it)
            ++n;
        return n;
    }

    // Nodes of the subtree at position, the node itself included.
    std::size_t size(const iterator_base& position) const
    {
        std::size_t n = 1;
        pre_order_iterator it(position.node);
        pre_order_iterator stop = next_after_subtree(it);
        for (++it; it != stop; ++it)
            ++n;
        return n;
    }

    static std::size_t number_of_children(const iterator_base& position)
    {
        return position.number_of_children();
    }

    // 0 for a top-level node.
    static int depth(const iterator_base& position)
    {
        int d = 0;
        for (tree_node_base* n = position.node->parent; n != nullptr; n = n->parent)
            ++d;
        return d;
    }

    // The null position for a top-level node.
    static pre_order_iterator parent(const iterator_base& position)
    {
        return pre_order_iterator(position.node->parent);
    }

    bool is_valid(const iterator_base& position) const
    {
        return position.node != nullptr && position.node != head && position.node != feet;
    }

    // Appends value as the last child of position. Taken by value, a value given up by the caller
    // is moved into its node and not copied.
    pre_order_iterator append_child(const iterator_base& position, T value)
    {
        tree_node* n = new tree_node(std::move(value));
        changed();
        tree_node_base* p = position.node;
        n->parent = p;
        n->prev_sibling = p->last_child;
        if (p->last_child != nullptr)
            p->last_child->next_sibling = n;
        else
            p->first_child = n;
        p->last_child = n;
        return pre_order_iterator(n);
    }

    // Inserts value as the previous sibling of position; at end() it becomes the last
    // top-level node.
    pre_order_iterator insert(const iterator_base& position, T value)
    {
        tree_node* n = new tree_node(std::move(value));
        changed();
        tree_node_base* next = position.node;
        n->parent = next->parent;
        n->next_sibling = next;
        n->prev_sibling = next->prev_sibling;
        next->prev_sibling = n;
        if (n->prev_sibling != nullptr)
            n->prev_sibling->next_sibling = n;
        if (n->parent != nullptr && n->parent->first_child == next)
            n->parent->first_child = n;
        return pre_order_iterator(n);
    }

    // Erases the node with its subtree; returns the pre-order position that followed it.
    pre_order_iterator erase(const iterator_base& position)
    {
        tree_node_base* n = position.node;
        pre_order_iterator next = next_after_subtree(pre_order_iterator(n));
        changed();
        unlink(n);
        destroy_subtree(n);
        return next;
    }

    void erase_children(const iterator_base& position)
    {
        changed();
        tree_node_base* p = position.node;
        while (p->first_child != nullptr) {
            tree_node_base* c = p->first_child;
            unlink(c);
            destroy_subtree(c);
        }
    }

    void clear()
    {
        changed();
        while (head->next_sibling != feet) {
            tree_node_base* n = head->next_sibling;
            unlink(n);
            destroy_subtree(n);
        }
    }

    tree_node_base* head = &m_head;
    tree_node_base* feet = &m_feet;

private:
    static std::uint64_t next_stamp()
    {
        static std::atomic<std::uint64_t> stamps{0};
        return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    void changed() { m_stamp.store(0, std::memory_order_relaxed); }

    void link_sentinels()
    {
        m_head.next_sibling = &m_feet;
        m_feet.prev_sibling = &m_head;
    }

    static pre_order_iterator next_after_subtree(pre_order_iterator it)
    {
        it.skip_children();
        ++it;
        return it;
    }

    static void unlink(tree_node_base* n)
    {
        if (n->prev_sibling != nullptr)
            n->prev_sibling->next_sibling = n->next_sibling;
        else if (n->parent != nullptr)
            n->parent->first_child = n->next_sibling;
        if (n->next_sibling != nullptr)
            n->next_sibling->prev_sibling = n->prev_sibling;
        else if (n->parent != nullptr)
            n->parent->last_child = n->prev_sibling;
        n->parent = n->prev_sibling = n->next_sibling = nullptr;
    }

    static void destroy_subtree(tree_node_base* root)
    {
        // Most nodes erased are leaves, such as the waves the import replaces by markers: they need
        // no list.
        if (root->first_child == nullptr) {
            delete static_cast<tree_node*>(root);
            return;
        }
        std::vector<tree_node_base*> pending{root};
        while (!pending.empty()) {
            tree_node_base* n = pending.back();
            pending.pop_back();
            for (tree_node_base* c = n->first_child; c != nullptr; c = c->next_sibling)
                pending.push_back(c);
            delete static_cast<tree_node*>(n);
        }
    }

    void copy_from(const tree& other)
    {
        std::vector<std::pair<tree_node_base*, pre_order_iterator>> pending;
        for (sibling_iterator s = other.begin(); s != sibling_iterator(other.feet); ++s)
            pending.emplace_back(s.node, insert(end(), *s));
        while (!pending.empty()) {
            auto [source, target] = pending.back();
            pending.pop_back();
            for (tree_node_base* c = source->first_child; c != nullptr; c = c->next_sibling)
                pending.emplace_back(c, append_child(target, static_cast<tree_node*>(c)->data));
        }
    }

    tree_node_base m_head;
    tree_node_base m_feet;
    mutable std::atomic<std::uint64_t> m_stamp{0}; // 0: to be drawn
};

} // namespace ZEVO
