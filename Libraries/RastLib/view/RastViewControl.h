#pragma once
// Maps points and rectangles between image, real and canvas space, fits real windows
// into canvas rectangles, pans and zooms, and keeps lists of views with their file.
// It holds no view state: every operation works on the records passed to it.
#include "M2dTypes.h"
#include "Manager.h"
#include "RastTypes.h"
#include "RastViewTypes.h"

#include <QString>
#include <memory>
#include <vector>

// A view list owns heap copies of its views.
using TRastViewList = std::vector<std::unique_ptr<TRastView>>;

class TRastViewControler;
class TAbstractRastViewControler : public TManager<TRastViewControler> {};

class TRastViewControler : public TAbstractRastViewControler {
public:
    TRastViewControler();

    const TRunningProgressProc& OnRunningProgress() const { return FOnRunningProgress; }
    void SetOnRunningProgress(const TRunningProgressProc& v) { FOnRunningProgress = v; }
    const TOnOutputLogInfoProc& OnOutputLogInfo() const { return FOnOutputLogInfo; }
    void SetOnOutputLogInfo(const TOnOutputLogInfoProc& v) { FOnOutputLogInfo = v; }

    // --- set-up
    // The 800 x 600 default: window and canvas (0, 0)-(800, 600), scale 1.
    void InitialView(TRastView& aView) const;
    void InitialTransform(TImageTransform& aTransform) const;
    // A scale equal to 0 is stored as 1.
    void SetTransform1(TImageTransform& aTransform, double aScaleX, double aScaleY, double aRotDegree,
                       TBool32 aMirrorX, int32_t aShiftX, int32_t aShiftY, int32_t aRotMrCX, int32_t aRotMrCY) const;
    void SetTransform2(TImageTransform& aTransform, int32_t aRotMrDatumnX, int32_t aRotMrDatumnY) const;
    // Rotation, mirror, scale other than 1 or a shift; the centre alone is no data.
    bool HasTransformData(const TImageTransform& aTransform) const;

    // --- fitting and navigation
    // Fits the real window into the canvas rectangle, keeping the aspect ratio.
    void RefreshView1(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX, int32_t aVMaxY,
                      int32_t aCnvMinX, int32_t aCnvMinY, int32_t aCnvMaxX, int32_t aCnvMaxY) const;
    void RefreshView1(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX, int32_t aVMaxY,
                      float aCnvMinX, float aCnvMinY, float aCnvMaxX, float aCnvMaxY) const;
    void RefreshView1_FloatIn(TRastView& aView, double aVMinX, double aVMinY, double aVMaxX, double aVMaxY,
                              int32_t aCnvMinX, int32_t aCnvMinY, int32_t aCnvMaxX, int32_t aCnvMaxY) const;
    void RefreshView2(TRastView& aView, int32_t aVMinX, int32_t aVMinY, int32_t aVMaxX, int32_t aVMaxY) const;
    void RefreshView3(TRastView& aView, int32_t aCnvMinX, int32_t aCnvMinY, int32_t aCnvMaxX,
                      int32_t aCnvMaxY) const;
    void RefreshView4(TRastView& aView, double aCnvDivRealScale) const;
    void RefreshView5(TRastView& aView, double aCnvDivRealScale, int32_t aCnvW, int32_t aCnvH,
                      const TPoint* PViewCXY) const;
    void RefreshView6(TRastView& aView, const TRastView& aRefView) const;
    void ViewAt(TRastView& aView, const TPoint& rlXY) const;
    void ViewLeft(TRastView& aView, double aStepRatio) const;
    void ViewRight(TRastView& aView, double aStepRatio) const;
    void ViewUp(TRastView& aView, double aStepRatio) const;
    void ViewDown(TRastView& aView, double aStepRatio) const;
    void ViewLimit(TRastView& aView, int32_t aMinX, int32_t aMinY, int32_t aMaxX, int32_t aMaxY) const;
    void ViewZoomIn(TRastView& aView) const;
    void ViewZoomOut(TRastView& aView) const;

    // --- real <-> canvas (the X and Y forms ignore rotation and mirror)
    static int32_t RealToCanvasX(const TRastView& aView, int32_t rlX)
    {
        return M2dRound(aView.ZCnvCX + (double(rlX) - aView.ZCX) * double(aView.ScaleCanvasDivReal));
    }
    static int32_t RealToCanvasY(const TRastView& aView, int32_t rlY)
    {
        return M2dRound(aView.ZCnvCY + (double(rlY) - aView.ZCY) * double(aView.ScaleCanvasDivReal));
    }
    static int32_t CanvasToRealX(const TRastView& aView, int32_t cnvX)
    {
        return M2dRound(aView.ZCX + (double(cnvX) - aView.ZCnvCX) / double(aView.ScaleCanvasDivReal));
    }
    static int32_t CanvasToRealY(const TRastView& aView, int32_t cnvY)
    {
        return M2dRound(aView.ZCY + (double(cnvY) - aView.ZCnvCY) / double(aView.ScaleCanvasDivReal));
    }
    TPoint RealToCanvasXY(const TRastView& aView, int32_t rlX, int32_t rlY) const;
    TPoint RealToCanvasXY_Quick(const TRastView& aView, int32_t rlX, int32_t rlY, int32_t _2ViewCX,
                                double ViewCosTheta, double ViewSinTheta) const;
    TFPoint RealToCanvasXY_TFPoint(const TRastView& aView, double rlX, double rlY) const;
    int32_t RealToCanvasSize(const TRastView& aView, int32_t rlSize) const;
    void RealToCanvasMinMax(const TRastView& aView, int32_t rlMinX, int32_t rlMinY, int32_t rlMaxX, int32_t rlMaxY,
                            int32_t& cnvMinX, int32_t& cnvMinY, int32_t& cnvMaxX, int32_t& cnvMaxY) const;
    TPoint CanvasToRealXY(const TRastView& aView, int32_t cnvX, int32_t cnvY) const;
    TPoint CanvasToRealXY_Quick(const TRastView& aView, int32_t cnvX, int32_t cnvY, int32_t _2ViewCX,
                                double ViewReverseCosTheta, double ViewReverseSinTheta) const;
    TFPoint CanvasToRealXY_TFPoint(const TRastView& aView, double cnvX, double cnvY) const;
    int32_t CanvasToRealSize(const TRastView& aView, int32_t cnvSize) const;
    TPoint CanvasToRealDXY(const TRastView& aView, int32_t cnvDX, int32_t cnvDY) const;
    void CanvasToRealMinMax(const TRastView& aView, int32_t cnvMinX, int32_t cnvMinY, int32_t cnvMaxX,
                            int32_t cnvMaxY, int32_t& rlMinX, int32_t& rlMinY, int32_t& rlMaxX,
                            int32_t& rlMaxY) const;

    // --- image <-> real
    TPoint ImageToRealXY(const TImageTransform& aTransform, int32_t rlX, int32_t rlY) const;
    void ImageToRealMinMax(const TImageTransform& aTransform, int32_t aMinX, int32_t aMinY, int32_t aMaxX,
                           int32_t aMaxY, int32_t& rotMinX, int32_t& rotMinY, int32_t& rotMaxX,
                           int32_t& rotMaxY) const;
    TPoint RealToImageXY(const TImageTransform& aTransform, int32_t rlX, int32_t rlY) const;
    // Image bounding box of the real rectangle's four corners.
    void RealToImageMinMax(const TImageTransform& aTransform, int32_t rlMinX, int32_t rlMinY, int32_t rlMaxX,
                           int32_t rlMaxY, int32_t& imgMinX, int32_t& imgMinY, int32_t& imgMaxX,
                           int32_t& imgMaxY) const;

    // --- image <-> canvas (rounded once, at the end)
    TPoint ImageToCanvasXY(const TImageTransform& aTransform, const TRastView& aView, int32_t rlX,
                           int32_t rlY) const;
    TPoint ImageToCanvasXY_Quick(const TImageTransform& aTransform, const TRastView& aView, int32_t rlX,
                                 int32_t rlY, int32_t _2CX, double CosTheta, double SinTheta, int32_t _2ViewCX,
                                 double ViewCosTheta, double ViewSinTheta) const;
    TFPoint ImageToCanvasXY_TFPoint(const TImageTransform& aTransform, const TRastView& aView, double rlX,
                                    double rlY) const;
    void ImageToCanvasMinMax(const TImageTransform& aTransform, const TRastView& aView, int32_t imgMinX,
                             int32_t imgMinY, int32_t imgMaxX, int32_t imgMaxY, int32_t& cnvMinX,
                             int32_t& cnvMinY, int32_t& cnvMaxX, int32_t& cnvMaxY) const;
    TPoint CanvasToImageXY(const TRastView& aView, const TImageTransform& aTransform, int32_t cnvX,
                           int32_t cnvY) const;
    TPoint CanvasToImageXY_Quick(const TRastView& aView, const TImageTransform& aTransform, int32_t cnvX,
                                 int32_t cnvY, int32_t _2CX, double ReverseCosTheta, double ReverseSinTheta,
                                 int32_t _2ViewCX, double ViewReverseCosTheta, double ViewReverseSinTheta) const;
    void CanvasToImageMinMax(const TRastView& aView, const TImageTransform& aTransform, int32_t cnvMinX,
                             int32_t cnvMinY, int32_t cnvMaxX, int32_t cnvMaxY, int32_t& imgMinX,
                             int32_t& imgMinY, int32_t& imgMaxX, int32_t& imgMaxY) const;
    // A canvas offset as an image offset; (0, 0) without a transform.
    TPoint CanvasToImageDXY(const TRastView& aView, const TImageTransform* pImgTransform, int32_t cnvDX,
                            int32_t cnvDY) const;

    // A view that shows the untransformed image as aView shows the transformed one. A view has
    // one scale, so the transform's X scale stands for both (a painter leaves a transform with
    // unequal scales unmerged); the centre is a whole real unit.
    TRastView Merge_TRastView_TImageTransForm0(const TImageTransform& aTransform, const TRastView& aView) const;

    // --- view lists and the ".vhi" view file
    void Add_TRastView(TRastViewList* aViewList, const TRastView& aView) const;
    void Del_TRastView(TRastViewList* aViewList, int32_t aDelID) const;
    void Clear_TRastViewList(TRastViewList* aViewList) const;
    // Raise EInOutError when the file cannot be written or read.
    bool SaveViewHistry0(const TRastViewList* aViewList, const QString& aFn) const;
    bool SaveViewHistry1(const TRastViewList* aViewList, QString& aFn) const;
    bool LoadViewHistry0(TRastViewList* aViewList, const QString& aFn) const;
    bool LoadViewHistry1(TRastViewList* aViewList, QString& aFn) const;
    // One line of the view file, without the line break; and its reverse.
    static QString ViewToFileLine(const TRastView& aView);
    static bool FileLineToView(const QString& aLine, TRastView& aView);

private:
    // The two merges, for a transform that does not mirror and for one that does.
    TRastView MergeUnmirrored(const TImageTransform& t, const TRastView& v) const;
    TRastView MergeMirrored(const TImageTransform& t, const TRastView& v) const;
    void Log(const QString& aLine) const;
    void Progress(const QString& aCaption, uint8_t aPercent) const;

    TRunningProgressProc FOnRunningProgress;
    TOnOutputLogInfoProc FOnOutputLogInfo;
};

extern TRastViewControler* RastViewControler;
