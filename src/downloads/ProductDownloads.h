#pragma once

#include <QString>

class TDownloadBatch;
class TWorkflowView;
struct TWorkflowState;

// Turns the ticked rows of the file list into download jobs from the product's manifest and runs
// them (the full ZIP of a script product instead when the user wants it).
class TProductDownloads final {
public:
    TProductDownloads(TWorkflowState& state, TWorkflowView& view, TDownloadBatch& batch)
        : FState(state), FView(view), FBatch(batch)
    {
    }

    // True when every file arrived verified (or nothing was to be fetched).
    bool DownloadScriptProduct(const QString& language, const QString& productName);
    bool DownloadBotProduct(const QString& language, const QString& productName);
    // Queues the bot executable from the bot executable manifest (it comes from the scripts server).
    void QueueBotExecutable(const QString& language);

private:
    // The manifest's text, or the error status and nothing.
    QString FetchOrShowError(int group, const char* path);
    // The SHA-256 is the manifest's value; it is checked only when a signature makes it count.
    void QueueFile(const QString& host, const QString& path, const QString& checksum, const QString& sizeText,
                   const QString& destination, const QString& sha256);

    TWorkflowState& FState;
    TWorkflowView& FView;
    TDownloadBatch& FBatch;
};
