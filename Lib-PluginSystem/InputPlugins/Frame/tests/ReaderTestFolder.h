#pragma once

#include "ecgmodel/CECGDocument.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

// Test helper of the readers: a fixture with a temporary folder of its own, where the reader
// looks for its INI file and a test writes its files (removed with them afterwards), and loading
// through the reader's manager. SetFolder points the reader at a folder (empty: its own again).
template <class TManager, void (*SetFolder)(const std::string&)>
class CReaderTestFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/readerXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        SetFolder(m_folder);
    }
    void TearDown() override
    {
        SetFolder({});
        std::filesystem::remove_all(m_folder);
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // The document with its ECGs loaded; the reader's exceptions pass.
    std::unique_ptr<ZEVO::CECGDocument> Load(const std::string& path)
    {
        auto document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        return document;
    }

    // The text of what loading throws; "no error" when it loads.
    std::string LoadError(const std::string& path)
    {
        try {
            Load(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    std::string m_folder;
    TManager m_manager;
};
