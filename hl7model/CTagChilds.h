#pragma once

#include "hl7model/CTag.h"

#include <string>
#include <vector>

class CMultiStructBase;

// The child view of one tag, filled once by the constructor; it does not follow later changes of
// the tag and must not outlive it.
class CTagChilds {
public:
    explicit CTagChilds(CTag* tag);

    // Single children plus containers.
    int GetNumberOfChilds() const;
    // Single children plus the elements of all containers.
    int GetActualNumberOfChilds() const;
    // The name of single child i, or of container i minus the number of single children; "".
    std::string GetName(int i) const;
    // The first single child named exactly so, else the element at index of the first container
    // named exactly so (index -1 appends one); null when none.
    CTag* GetAChild(const std::string& name, int index);
    // Single children, then the elements of each container; nothing for a null array.
    void GetChildsInDefaultOrder(CTag** childs);
    // Every child in the order it is written: the class's own order, else the default order.
    std::vector<CTag*> GetChildsInOutputOrder();

    const std::vector<CTag*>& GetSingleChilds() const { return m_singleChilds; }
    const std::vector<const CMultiStructBase*>& GetContainers() const { return m_containers; }

    // Appends the XML of every child at indent + 1 to out (when given); true when any child wrote
    // something.
    bool ConstructXMLChilds(std::string* out, int indent);
    std::string Childs();

private:
    CTag* m_tag;
    int m_singleNum;
    int m_multiNum;
    std::vector<CTag*> m_singleChilds;
    std::vector<const CMultiStructBase*> m_containers;
};
