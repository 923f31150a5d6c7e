#include "ecgmodel/CProtocol.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ZEVO;
namespace LS = ZEVO::LeadSpecification;

namespace {

const CAnnotationID QT(AnnotationType::QT);
const CAnnotationID PR(AnnotationType::PR);
const CLeadID CatalogueLeadI(LS::I, "");
const CLeadID CatalogueLeadII(LS::II, "");
const CLeadID LeadV2(LS::V2, "");
const CLeadID NehbD(LS::CUSTOM_LEAD, "Nehb D");

CProtocol Catalogue()
{
    CProtocol protocol;
    protocol.Available[QT] = {{CatalogueLeadI, 0}, {CatalogueLeadII, 0}, {LeadV2, 0}, {NehbD, 0}};
    protocol.Available[PR] = {{CatalogueLeadII, 0}};
    protocol.MaxNumber = 5;
    return protocol;
}

template <class F>
std::string ProtocolErrorOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CProtocol, AddRefusesDuplicateUnlessAccumulating)
{
    CProtocol protocol = Catalogue();
    protocol.Add(QT, CatalogueLeadII, 2, false);
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.Add(QT, CatalogueLeadII, 2, false); }),
              "There is more than one entry for QT on lead II");
    EXPECT_EQ(protocol.Entries[QT][CatalogueLeadII], 2);
    protocol.Add(QT, CatalogueLeadII, 2, true);
    EXPECT_EQ(protocol.Entries[QT][CatalogueLeadII], 4);
}

TEST(CProtocol, AddStoresCatalogueSpelling)
{
    CProtocol protocol = Catalogue();
    protocol.Add(QT, CLeadID(LS::CUSTOM_LEAD, "NEHB d"), 1, false);
    ASSERT_EQ(protocol.Entries[QT].size(), 1u);
    EXPECT_EQ(protocol.Entries[QT].begin()->first.m_label, "Nehb D");
}

TEST(CProtocol, AddRefusesWhatTheCatalogueLacks)
{
    CProtocol protocol = Catalogue();
    protocol.Entries[CAnnotationID(AnnotationType::QRS)][CatalogueLeadII] = 1;
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.Add(CAnnotationID(AnnotationType::QRS), CatalogueLeadII, 1, true); }),
              "Unable to add this type of annnotations");
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.Add(PR, CatalogueLeadI, 1, true); }), "Unable to add this lead.");
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.GetAvailableLeads(CAnnotationID(AnnotationType::HR)); }),
              "Unable to get this type of annnotations");
    EXPECT_EQ(protocol.GetAvailableLeads(PR).size(), 1u);
    EXPECT_EQ(protocol.GetAvailable().size(), 2u);
    EXPECT_EQ(protocol.Entries.count(PR), 0u);
}

TEST(CProtocol, MeasurementNumberCountsEarlierLeads)
{
    CProtocol protocol = Catalogue();
    protocol.Add(QT, CatalogueLeadI, 2, false);
    protocol.Add(QT, CatalogueLeadII, 3, false);
    protocol.Add(QT, NehbD, 1, false);
    EXPECT_EQ(protocol.GetMeasurementNumber(QT, CatalogueLeadI, 0), 0);
    EXPECT_EQ(protocol.GetMeasurementNumber(QT, CatalogueLeadI, 1), 1);
    EXPECT_EQ(protocol.GetMeasurementNumber(QT, CatalogueLeadII, 2), 4);
    EXPECT_EQ(protocol.GetMeasurementNumber(QT, CLeadID(LS::CUSTOM_LEAD, "nehb d"), 0), 5);

    EXPECT_EQ(ProtocolErrorOf([&] { protocol.GetMeasurementNumber(PR, CatalogueLeadII, 0); }),
              "Unable to find this type of annnotation");
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.GetMeasurementNumber(QT, LeadV2, 0); }),
              "Unable to find this type of annnotation on the specified lead");
    EXPECT_EQ(ProtocolErrorOf([&] { protocol.GetMeasurementNumber(QT, CatalogueLeadII, 4); }),
              "Unable to find this RelativeIndex of annnotation on the specified lead");
}
