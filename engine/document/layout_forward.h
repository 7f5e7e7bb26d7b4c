// Forward declarations of the label and layout classes, so that headers can
// name them without pulling in their definitions.
#pragma once

class BaseLabel;
class BodyLabel;
class H1Label;
class H2Label;
class H3Label;
class H4Label;
class H5Label;
class H6Label;
class ULLabel;
class OLLabel;
class LILabel;
class PLabel;
class DivLabel;
class ALabel;
class SpanLabel;
class ImageLabel;
class TableLabel;
class ThLabel;
class TrLabel;
class TdLabel;
class TextLabel;

class BaseElement;
class TextElement;
class ImageElement;
class BasePage;
class PageLine;
class PageStyle;

class IReaderLayout;
class IReaderMeasure;
